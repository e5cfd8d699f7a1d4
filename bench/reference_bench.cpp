// The backend's peak memory while it analyses a 30-minute reference film
// (analyse.reference: every frame measured, the joins, six samples a
// second for words and sheets), against the peak of FFmpeg alone making
// the same first pass (every frame at 64 × 36) in the same run. The goal
// is a backend peak of at most 300 MB.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/open_project.h"
#include "bench/peak_memory.h"
#include "internal/server/reference/reference_runners.h"

namespace {

using namespace tulvo;

constexpr int kSeconds = 30 * 60;

// A test pattern whose hue jumps every 4 s: 450 shots.
struct Film {
  bench::OpenProject at{"tulvo-reference-bench"};
  std::string file = at.dir / "film.mp4";

  Film() {
    bench::ffmpeg({"-f", "lavfi", "-i",
                   fmt::format("testsrc2=s=320x180:r=25:d={},hue=h='90*floor(t/4)'", kSeconds),
                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
    at.open(bench::FilmProject("film", file, int64_t(kSeconds) * 25, 320, 180));
  }
};

Film& film() {
  static Film f;
  return f;
}

int64_t statusKiB(const std::string& key) {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.starts_with(key)) return std::stoll(line.substr(key.size()));
  return 0;
}

// The peak resident memory of this process's children, sampled while the
// call runs.
template <class F>
double childrenPeakMiB(F&& call) {
  std::atomic<int64_t> peak{0};
  std::jthread sampler([&](std::stop_token stop) {
    const std::string self = std::to_string(::getpid());
    while (!stop.stop_requested()) {
      const int64_t kids = bench::treeKiB(self) - bench::residentKiB(self);
      if (kids > peak) peak = kids;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  call();
  sampler.request_stop();
  sampler.join();
  return double(peak.load()) / 1024;
}

void BM_ReferencePeakMemory(benchmark::State& state) {
  Film& f = film();
  double backend = 0, added = 0, ffmpegPeak = 0;
  for (auto _ : state) {
    ffmpegPeak = childrenPeakMiB([&] {
      bench::pipedSeconds({"-i", f.file, "-map", "0:v:0", "-vf",
                           "scale=64:36:flags=area,format=rgb24", "-f", "rawvideo", "-"},
                          size_t(64) * 36 * 3 * 25 * kSeconds);
    });
    // The peak is measured from here: 5 resets this process's high-water mark.
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = statusKiB("VmRSS:");
    server::OpCall c{f.at.view(), {}, {}, "", {{"src", "s1"}}, ""};
    auto out = server_reference::runAnalyseReference(c);
    if (!out) throw std::runtime_error(out.error().message());
    const int64_t shots = int64_t(out->Result["structure"]["shots"].size());
    if (shots < 400) throw std::runtime_error(fmt::format("found {} shots", shots));
    const int64_t high = statusKiB("VmHWM:");
    backend = double(high) / 1024;
    added = double(high - before) / 1024;
  }
  state.counters["backend_peak_MiB"] = backend;
  state.counters["backend_added_MiB"] = added;
  state.counters["ffmpeg_pass_peak_MiB"] = ffmpegPeak;
  state.counters["ratio"] = backend / ffmpegPeak;
  state.counters["goal_MiB"] = 300e6 / (1 << 20);
}
BENCHMARK(BM_ReferencePeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
