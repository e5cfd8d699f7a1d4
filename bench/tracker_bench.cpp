// Frames per second of the point tracker over a 10 s 1080p H.264 clip, a
// region followed from its first frame to its last. Its floor is FFmpeg in
// the same run decoding the same frames to grey at the tracker's size on a
// pipe that is read and dropped, the two in turns; added is the time
// tracking adds to that decode, as a multiple of it.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/open_project.h"
#include "internal/server/oprun/tracker.h"

namespace {

using namespace tulvo;

constexpr int W = 1920, H = 1080;
constexpr int kFrames = 250;

struct Clip {
  bench::OpenProject at{"tulvo-tracker-bench"};
  std::string file = at.dir / "clip.mp4";

  Clip() {
    bench::ffmpeg({"-f", "lavfi", "-i",
                   fmt::format("testsrc2=s={}x{}:r=25:d={}", W, H, kFrames / 25), "-c:v", "libx264",
                   "-preset", "veryfast", "-pix_fmt", "yuv420p", file});
    at.open(bench::FilmProject("clip", file, kFrames, W, H));
  }
};

Clip& clip() {
  static Clip c;
  return c;
}

bench::Took decode(const std::string& file) {
  return bench::timed([&] {
    bench::pipedSeconds({"-ss", "0.000000", "-t", "10.000000", "-i", file, "-map", "0:v:0", "-vf",
                         "fps=25,scale=640:360:flags=area,format=gray", "-f", "rawvideo", "-"},
                        size_t(640) * 360 * kFrames);
  });
}

bench::Took track(Clip& c, const std::string& mode) {
  // The checkers of the test picture.
  oprun::TrackAsk ask{.Src = "s1",
                      .From = 0,
                      .To = kFrames - 1,
                      .FPS = 25,
                      .Mode = mode,
                      .X = 0.75,
                      .Y = 0.72,
                      .W = 0.22,
                      .H = 0.2};
  return bench::timed([&] {
    auto path = oprun::trackRead(c.at.view(), {}, ask);
    if (!path) throw std::runtime_error(path.error().message());
    if (path->size() != size_t(kFrames))
      throw std::runtime_error(fmt::format("tracked {} frames", path->size()));
  });
}

void BM_Tracker(benchmark::State& state, const std::string& mode) {
  Clip& c = clip();
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(
        bench::kPairs, [&] { return track(c, mode); }, [&] { return decode(c.file); });
  state.counters["fps"] = kFrames / p.ours.value;
  state.counters["decode_fps"] = kFrames / p.floor.value;
  state.counters["ratio"] = p.ratio();
  state.counters["added"] = p.ratio() - 1;
  bench::reportCpu(state, p, "cpu_s", "decode_cpu_s");
}
BENCHMARK_CAPTURE(BM_Tracker, move, std::string("move"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Tracker, similarity, std::string("similarity"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Tracker, planar, std::string("planar"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
