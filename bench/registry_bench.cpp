// One op call on the op runner's road: the arguments checked against the
// op's params, then lowered into its engine command (defaults filled, the
// command decoded from JSON). Done for every op of every batch.
#include <benchmark/benchmark.h>

#include "internal/engine/registry/registry.h"

namespace tulvo::registry {
namespace {

void BM_ValidateLowerInsert(benchmark::State& state) {
  const OpRef insert = ByName("timeline.insert");
  const engine::Timeline cut;
  const engine::Sources sources;
  const Args call = nlohmann::json::parse(R"({"src": "beach_01", "len": 48, "at": 120})");
  for (auto _ : state) {
    Args args = call;  // Validate may change the caller's map
    auto bad = insert->Validate(args);
    auto lowered = insert->Lower(cut, sources, args);
    benchmark::DoNotOptimize(bad);
    benchmark::DoNotOptimize(lowered);
  }
}
BENCHMARK(BM_ValidateLowerInsert)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tulvo::registry
