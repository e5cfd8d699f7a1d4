// The 4-layer 1080p frame of compositor_bench (gpu_scene.h) drawn through
// the GPU helper (on the software adapter) against its floor, the
// compositor drawing it on the CPU, in interleaved pairs of runs: the
// medians of each side and their ratio (the CPU's time over the helper's),
// with the processor milliseconds a frame of each.
//
// Two lines: the whole frame as the compositor gets it (the layers written
// into the shared file, the request and answer, the canvas copied back,
// and the helper's processor time beside the backend's), and drawing
// alone, the helper's own time and processor time for each frame as its
// trace (TULVO_GPU_TRACE=1) tells them, against the same CPU frames (the
// compositor draws them from stills decoded once, at frame 0). The
// software adapter's threads are LP_NUM_THREADS (every core when unset),
// given as lp_threads.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ffmpeg.h"
#include "bench/floor_pairs.h"
#include "bench/gpu_helper.h"
#include "bench/gpu_scene.h"
#include "internal/gpu/engine.h"

namespace {

using namespace tulvo;

constexpr int kFrames = 30, kPairs = 7;

using tulvo::bench::median;

std::string lpThreads() {
  const char* n = std::getenv("LP_NUM_THREADS");
  return n ? n : std::to_string(std::thread::hardware_concurrency());
}

// Per frame, in milliseconds: the medians over the pairs.
struct Figures {
  std::vector<double> cpuMs, cpuCpuMs, gpuMs, gpuCpuMs, drawMs, drawCpuMs;
};

// kPairs runs of the scene on the CPU, each followed by one through the helper.
void pairs(benchmark::State& state, bench::GPUHelper& h, bench::GPUScene& scene, Figures& out) {
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      const bench::GPUScene::Timing cpu = scene.run(true, kFrames);
      const double helperBefore = h.cpu();
      h.drawn(0);
      const bench::GPUScene::Timing gpu = scene.run(false, kFrames);
      const double helperCpu = h.cpu() - helperBefore;
      const auto [drawMs, drawCpuMs] = h.drawn(kFrames);
      out.cpuMs.push_back(1e3 * cpu.secs / kFrames);
      out.cpuCpuMs.push_back(1e3 * cpu.cpu / kFrames);
      out.gpuMs.push_back(1e3 * gpu.secs / kFrames);
      out.gpuCpuMs.push_back(1e3 * (gpu.cpu + helperCpu) / kFrames);
      out.drawMs.push_back(drawMs / kFrames);
      out.drawCpuMs.push_back(drawCpuMs / kFrames);
    }
  }
}

bool measure(benchmark::State& state, Figures& out) {
  bench::GPUHelper& h = bench::gpuHelper();
  if (!h.why.empty()) {
    state.SkipWithError(h.why.c_str());
    return false;
  }
  bench::GPUScene scene;
  try {
    pairs(state, h, scene, out);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return false;
  }
  // A helper that stopped or failed a frame sends frames to the CPU: the
  // figures would be the CPU's.
  if (gpu::Engine* e = gpu::Get(); e == nullptr || e->isDead()) {
    state.SkipWithError("the GPU helper stopped during the run; its frames were drawn on the CPU");
    return false;
  }
  state.SetLabel("lp_threads=" + lpThreads());
  return true;
}

// One line: ours (named `ours`), the floor, the ratio, and the processor
// milliseconds a frame of each.
void report(benchmark::State& state, const Figures& f, const std::string& ours,
            const std::vector<double>& ms, const std::vector<double>& cpuMs) {
  const double mine = median(ms), floor = median(f.cpuMs);
  state.counters[ours + "_ms"] = mine;
  state.counters["cpu_ms"] = floor;
  state.counters["ratio"] = floor / mine;
  state.counters[ours + "_cpu_ms"] = median(cpuMs);
  state.counters["cpu_cpu_ms"] = median(f.cpuCpuMs);
}

void BM_FrameOnGPU(benchmark::State& state) {
  Figures f;
  if (measure(state, f)) report(state, f, "gpu", f.gpuMs, f.gpuCpuMs);
}
BENCHMARK(BM_FrameOnGPU)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_DrawingOnGPU(benchmark::State& state) {
  Figures f;
  if (measure(state, f)) report(state, f, "draw", f.drawMs, f.drawCpuMs);
}
BENCHMARK(BM_DrawingOnGPU)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
