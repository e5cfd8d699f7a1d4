// The two forms of a long timeline encoded from the kept bytes of the last
// revision after a one-clip edit, against their floor: copying the same
// bytes, compact and laid out, into buffers kept from the run before.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "bench/floor_pairs.h"
#include "internal/engine/model/records.h"
#include "internal/jsonform/element_bytes.h"

namespace {

using tulvo::engine::Clip;
using tulvo::engine::Timeline;
namespace bench = tulvo::bench;

constexpr int kEdits = 20;  // edits a run

void keptEncoding(benchmark::State& state, int clips) {
  auto last = std::make_shared<const Timeline>(tulvo::engine::bench::timelineOf(clips));
  tulvo::jsonform::ElementBytes<Clip> bytes;
  auto made = bytes.encode(last);
  std::string compact, laid;
  int step = 0;
  // Each edit moves the last clip out past the end and back, as the page's
  // drags do, and stamps the change time as a commit does. The revisions
  // are made before and dropped after the timing: the engine makes them,
  // and the undo list holds them past their encoding.
  auto ours = [&] {
    std::vector<std::shared_ptr<const Timeline>> revisions;
    for (int i = 0; i < kEdits; ++i, ++step) {
      auto next = std::make_shared<Timeline>(*last);
      next->clips.edit(next->clips.size() - 1).at += step % 2 ? -1000 : 1000;
      next->updated = std::to_string(step);
      last = next;
      revisions.push_back(last);
    }
    return bench::timed([&] {
      for (const auto& r : revisions) {
        made = bytes.encode(r);
        benchmark::DoNotOptimize(made.laid->data());
      }
    });
  };
  auto floor = [&] {
    return bench::timed([&] {
      for (int i = 0; i < kEdits; ++i) {
        compact.assign(*made.compact);
        laid.assign(*made.laid);
        benchmark::DoNotOptimize(laid.data());
      }
    });
  };
  for (auto _ : state) {
    const bench::Paired p = bench::interleaved(5 * bench::kPairs, ours, floor);
    state.counters["ours_ms"] = p.ours.value * 1e3 / kEdits;
    state.counters["floor_ms"] = p.floor.value * 1e3 / kEdits;
    state.counters["ratio"] = p.pairs;
  }
  state.counters["clips"] = clips;
}

void BM_KeptEncoding2000Clips(benchmark::State& state) { keptEncoding(state, 2000); }
void BM_KeptEncoding20000Clips(benchmark::State& state) { keptEncoding(state, 20000); }

BENCHMARK(BM_KeptEncoding2000Clips)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptEncoding20000Clips)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
