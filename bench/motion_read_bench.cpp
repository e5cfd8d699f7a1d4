// Seconds to measure a 5-minute source's movement (flowOf, nothing kept
// yet), against its floor: FFmpeg in the same run reading the same file to
// the same 64 × 36 grey samples on a pipe that is read and dropped, the
// two in turns. added
// is the time the measure adds to that pass, as a multiple of it.
#include <benchmark/benchmark.h>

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

bench::Took pass(const std::string& file) {
  return bench::timed([&] {
    bench::pipedSeconds({"-i", file, "-map", "0:v:0", "-vf",
                         "fps=10,scale=64:36:flags=area,format=gray", "-f", "rawvideo", "-"},
                        size_t(64) * 36 * 10 * kSeconds);
  });
}

bench::Took measure(Source& s) {
  std::filesystem::remove_all(s.at.dir / "cache");
  return bench::timed([&] {
    auto steps = motions::flowOf(s.at.view(), "s1");
    if (!steps) throw std::runtime_error(steps.error().message());
    if (steps->size() + 1 < size_t(10) * kSeconds)
      throw std::runtime_error(fmt::format("measured {} steps", steps->size()));
  });
}

void BM_MotionMeasure(benchmark::State& state) {
  Source& s = source();
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(
        bench::kPairs, [&] { return measure(s); }, [&] { return pass(s.file); });
  bench::report(state, p, "seconds", "ffmpeg_seconds");
  bench::reportCpu(state, p, "cpu_seconds", "ffmpeg_cpu_seconds");
  state.counters["added"] = p.ratio() - 1;
}
BENCHMARK(BM_MotionMeasure)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
