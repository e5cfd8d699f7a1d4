// The 4-layer 1080p frame of gpu_scene.h with a blur, a glow and grain on
// every layer, drawn by the compositor on the CPU and through the GPU helper
// (on the software adapter) in the same run, in turns: frames per second
// and their ratio.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "bench/floor_pairs.h"
#include "bench/gpu_scene.h"
#include "internal/gpu/engine.h"
#include "internal/logtail/tail.h"

namespace {

using namespace tulvo;

constexpr int kFrames = 10;

void BM_EffectsOnGPU(benchmark::State& state) {
  // A helper named already (another build's, to compare) is kept.
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 0);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  if (!gpu::Get()) {
    state.SkipWithError(("no GPU helper: " + gpu::Why()).c_str());
    return;
  }
  bench::GPUScene scene([](engine::Clip& c, int) {
    c.fx = {{.kind = "blur", .amount = 0.4},
            {.kind = "glow", .amount = 0.6},
            {.kind = "grain", .amount = 0.5}};
  });
  // Seconds a frame, each side's frames per second turned round.
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(
        bench::kPairs, [&] { return 1 / scene.fps(false, kFrames); },
        [&] { return 1 / scene.fps(true, kFrames); });
  // A frame the helper failed goes to the CPU, logged once: the figure
  // would be the CPU's.
  const std::string log = logtail::Service().Last(200, 1 << 16);
  if (gpu::Engine* e = gpu::Get();
      e == nullptr || e->isDead() || log.find("drawn on the CPU") != std::string::npos) {
    state.SkipWithError("the GPU helper failed frames; they were drawn on the CPU");
    return;
  }
  state.counters["gpu_fps"] = 1 / p.ours.value;
  state.counters["cpu_fps"] = 1 / p.floor.value;
  state.counters["ratio"] = p.floor.value / p.ours.value;
}
BENCHMARK(BM_EffectsOnGPU)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
