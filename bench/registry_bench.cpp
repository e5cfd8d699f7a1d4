// One op call on the op runner's road: the arguments checked against the
// op's params, then lowered into its engine command (defaults filled, the
// command decoded from JSON). Done for every op of every batch. Its floor,
// in turns: the same arguments copied and the command they lower to
// decoded from its JSON alone.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bench/floor_pairs.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

constexpr int kCalls = 1000, kRounds = 15;

void BM_ValidateLowerInsert(benchmark::State& state) {
  const OpRef insert = ByName("timeline.insert");
  const engine::Timeline cut;
  const engine::Sources sources;
  const Args call = nlohmann::json::parse(R"({"src": "beach_01", "len": 48, "at": 120})");
  // The floor: the command it lowers to, decoded from its JSON alone.
  Args first = call;
  auto lowered = insert->Lower(cut, sources, first);
  if (!lowered || lowered->size() != 1) throw std::runtime_error("the insert did not lower");
  const nlohmann::json command = *jsonform::parse(jsonform::toJSON(lowered->front()));
  // Whole rounds of each are timed, a call being a few microseconds.
  auto ours = [&] {
    return bench::timed([&] {
      for (int i = 0; i < kCalls; ++i) {
        Args args = call;  // Validate may change the caller's map
        auto bad = insert->Validate(args);
        auto op = insert->Lower(cut, sources, args);
        benchmark::DoNotOptimize(bad);
        benchmark::DoNotOptimize(op);
      }
    });
  };
  auto floor = [&] {
    return bench::timed([&] {
      for (int i = 0; i < kCalls; ++i) {
        Args args = call;
        engine::Op op;
        auto st = decode(command, op);
        benchmark::DoNotOptimize(args);
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(op);
      }
    });
  };
  bench::Paired p;
  for (auto _ : state) p = bench::interleaved(kRounds, ours, floor);
  bench::report(state, p, "lower_us", "decode_us", 1e6 / kCalls);
}
BENCHMARK(BM_ValidateLowerInsert)->Iterations(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tulvo::registry
