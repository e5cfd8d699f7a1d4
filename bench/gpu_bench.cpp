// The 4-layer 1080p frame of compositor_bench (gpu_scene.h) drawn by the
// compositor on the CPU and through the GPU helper (on the software
// adapter), frames per second and their ratio. Also the bytes one GPU frame moves through the shared
// file over the all-cores copy rate of the same run: the time the copies
// alone would take.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "bench/bench_ffmpeg.h"
#include "bench/gpu_scene.h"
#include "internal/gpu/engine.h"

namespace {

using namespace tulvo;

constexpr int W = bench::kGPUW, H = bench::kGPUH, kLayers = bench::kGPULayers, kFrames = 30;

void BM_FrameOnGPU(benchmark::State& state) {
  // A helper named already (another build's, to compare) is kept.
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 0);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  if (!gpu::Get()) {
    state.SkipWithError(("no GPU helper: " + gpu::Why()).c_str());
    return;
  }
  bench::GPUScene scene;
  const double rate = bench::copyRate();
  double cpu = 0, gpu = 0;
  for (auto _ : state) {
    cpu = scene.fps(true, kFrames);
    gpu = scene.fps(false, kFrames);
  }
  // A helper that stopped sends its frames to the CPU: the figure would be the CPU's.
  if (gpu::Engine* e = gpu::Get(); e == nullptr || e->isDead()) {
    state.SkipWithError("the GPU helper stopped during the run; its frames were drawn on the CPU");
    return;
  }
  // Each layer's 8-bit picture as decoded (the background at the frame's
  // size, the others at half its width and height) written into the shared
  // file, and the canvas read back.
  const double px = double(W) * H;
  const double bytes = px * 4 + kLayers * (px / 4) * 4 + px * 12;
  state.counters["cpu_fps"] = cpu;
  state.counters["gpu_fps"] = gpu;
  state.counters["ratio"] = gpu / cpu;
  state.counters["shared_mb_per_frame"] = bytes / 1e6;
  state.counters["copy_ms_per_frame"] = 1e3 * bytes / rate;
  state.counters["copy_share_of_gpu_frame"] = bytes / rate * gpu;
}
BENCHMARK(BM_FrameOnGPU)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
