// Seconds to measure a 5-minute source's movement (flowOf, nothing kept
// yet), against its floor: FFmpeg in the same run reading the same file to
// the same 64 × 36 grey samples on a pipe that is read and dropped. added
// is the time the measure adds to that pass, as a multiple of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/open_project.h"
#include "internal/server/motions/flow_of.h"

namespace {

using namespace tulvo;

constexpr int kSeconds = 300;

struct Source {
  bench::OpenProject at{"tulvo-motion-bench"};
  std::string file = at.dir / "pan.mp4";

  Source() {
    bench::ffmpeg(
        {"-f", "lavfi", "-i",
         fmt::format("testsrc2=s=1280x720:r=25:d={},crop=640:360:x='mod(t*200,640)':y=180",
                     kSeconds),
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", file});
    at.open(bench::FilmProject("pan", file, kSeconds * 25, 640, 360));
  }
};

Source& source() {
  static Source s;
  return s;
}

double passSeconds(const std::string& file) {
  return bench::pipedSeconds({"-i", file, "-map", "0:v:0", "-vf",
                              "fps=10,scale=64:36:flags=area,format=gray", "-f", "rawvideo", "-"},
                             size_t(64) * 36 * 10 * kSeconds);
}

double measureSeconds(Source& s) {
  std::filesystem::remove_all(s.at.dir / "cache");
  const auto start = bench::Clock::now();
  auto steps = motions::flowOf(s.at.view(), "s1");
  const double secs = bench::secondsSince(start);
  if (!steps) throw std::runtime_error(steps.error().message());
  if (steps->size() + 1 < size_t(10) * kSeconds)
    throw std::runtime_error(fmt::format("measured {} steps", steps->size()));
  return secs;
}

void BM_MotionMeasure(benchmark::State& state) {
  Source& s = source();
  // Each run next to its floor, so both meet the same load.
  double measured = 0, passed = 0;
  for (auto _ : state) {
    passed += passSeconds(s.file);
    measured += measureSeconds(s);
  }
  const double runs = double(state.iterations());
  state.counters["seconds"] = measured / runs;
  state.counters["ffmpeg_seconds"] = passed / runs;
  state.counters["added"] = (measured - passed) / passed;
}
BENCHMARK(BM_MotionMeasure)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
