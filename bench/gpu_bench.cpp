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
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ffmpeg.h"
#include "bench/floor_pairs.h"
#include "bench/gpu_scene.h"
#include "internal/gpu/engine.h"

namespace {

using namespace tulvo;

constexpr int kFrames = 30, kPairs = 7;

using tulvo::bench::median;

// The helper, started once with its standard error in a file of its own:
// where its trace lines go.
struct Helper {
  std::string why;  // why there is none
  pid_t pid = 0;
  std::string trace;
  std::streamoff read = 0;  // the trace read so far

  Helper() {
    // A helper named already (another build's, to compare) is kept.
    ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 0);
    ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
    ::setenv("TULVO_GPU_TRACE", "1", 1);
    trace = (std::filesystem::temp_directory_path() /
             ("tulvo-gpu-bench-" + std::to_string(::getpid()) + ".log"))
                .string();
    FILE* log = ::fopen(trace.c_str(), "w");
    const int saved = ::dup(2);
    ::dup2(::fileno(log), 2);
    gpu::Engine* e = gpu::Get();
    ::dup2(saved, 2);
    ::close(saved);
    ::fclose(log);
    if (!e) {
      why = "no GPU helper: " + gpu::Why();
      return;
    }
    errs::Result<std::string> program = gpu::Helper();
    pid = program ? childRunning(*program) : 0;
    if (pid == 0) why = "the GPU helper's process was not found";
  }
  ~Helper() { std::filesystem::remove(trace); }

  // This process's child that runs program.
  static pid_t childRunning(const std::string& program) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream children(task.path() / "children");
      for (pid_t p; children >> p;) {
        std::error_code ec;
        if (std::filesystem::equivalent("/proc/" + std::to_string(p) + "/exe", program, ec))
          return p;
      }
    }
    return 0;
  }

  // The helper's processor seconds so far, all its threads.
  double cpu() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) {
        stime = std::stod(field);
        break;
      }
    }
    return (utime + stime) / double(::sysconf(_SC_CLK_TCK));
  }

  // The last n frames' drawing times and processor times, in milliseconds,
  // summed, from the trace lines written since the last call.
  std::pair<double, double> drawn(int n) {
    std::ifstream in(trace);
    in.seekg(read);
    std::vector<std::pair<double, double>> frames;
    for (std::string line; std::getline(in, line);) {
      double ms = 0, cpuMs = 0;
      if (std::sscanf(line.c_str(), "tulvo-gpu: frame %*ux%*u drawn in %lf ms, %lf CPU-ms", &ms,
                      &cpuMs) == 2)
        frames.emplace_back(ms, cpuMs);
    }
    in.clear();
    read = in.tellg();
    if (int(frames.size()) < n) throw std::runtime_error("the GPU helper traced too few frames");
    std::pair<double, double> sum;
    for (auto it = frames.end() - n; it != frames.end(); ++it) {
      sum.first += it->first;
      sum.second += it->second;
    }
    return sum;
  }
};

Helper& helper() {
  static Helper* h = new Helper;
  return *h;
}

std::string lpThreads() {
  const char* n = std::getenv("LP_NUM_THREADS");
  return n ? n : std::to_string(std::thread::hardware_concurrency());
}

// Per frame, in milliseconds: the medians over the pairs.
struct Figures {
  std::vector<double> cpuMs, cpuCpuMs, gpuMs, gpuCpuMs, drawMs, drawCpuMs;
};

// kPairs runs of the scene on the CPU, each followed by one through the helper.
void pairs(benchmark::State& state, Helper& h, bench::GPUScene& scene, Figures& out) {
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
  Helper& h = helper();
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
