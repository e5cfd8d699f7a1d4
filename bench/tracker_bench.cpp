// Frames per second of the point tracker over a 10 s 1080p H.264 clip, a
// region followed from its first frame to its last. Its floor is FFmpeg in
// the same run decoding the same frames to grey at the tracker's size on a
// pipe that is read and dropped; added is the time tracking adds to that
// decode, as a multiple of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"
#include "internal/server/oprun/tracker.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;
using Clock = std::chrono::steady_clock;

constexpr int W = 1920, H = 1080;
constexpr int kFrames = 250;

struct Clip {
  testdir::TempDir dir{"tulvo-tracker-bench"};
  std::string file = dir / "clip.mp4";
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;

  Clip() {
    osproc::Ran ran = osproc::CombinedOutput(
        {}, osproc::DecodeTime, "ffmpeg",
        {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
         fmt::format("testsrc2=s={}x{}:r=25:d={}", W, H, kFrames / 25), "-c:v", "libx264",
         "-preset", "veryfast", "-pix_fmt", "yuv420p", file});
    if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
    engine::Project p;
    p.id = "p1";
    p.name = "Bench";
    p.fps = 25;
    p.w = W;
    p.h = H;
    engine::Source s;
    s.id = "s1";
    s.name = "clip";
    s.frames = kFrames;
    s.fps = 25;
    s.w = W;
    s.h = H;
    s.media = {{"plate", "video", "", 0, file}};
    p.sources.push_back(s);
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~Clip() { eng->Close(); }
};

Clip& clip() {
  static Clip c;
  return c;
}

double decodeSeconds(const std::string& file) {
  osproc::Command cmd{
      .program = "ffmpeg",
      .args = {"-nostdin", "-v", "error", "-ss", "0.000000", "-t", "10.000000", "-i", file, "-map",
               "0:v:0", "-vf", "fps=25,scale=640:360:flags=area,format=gray", "-f", "rawvideo",
               "-"}};
  size_t bytes = 0;
  const auto start = Clock::now();
  errs::Status st = osproc::Stream(
      {}, osproc::DecodeTime, cmd, [&](std::string_view block) { bytes += block.size(); }, nullptr);
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  if (!st) throw std::runtime_error(st.error().message());
  if (bytes != size_t(640) * 360 * kFrames)
    throw std::runtime_error(fmt::format("ffmpeg gave {} bytes", bytes));
  return secs;
}

double trackSeconds(Clip& c, const std::string& mode) {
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
  const auto start = Clock::now();
  auto path = oprun::trackRead({&c.host, c.proj.get()}, {}, ask);
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  if (!path) throw std::runtime_error(path.error().message());
  if (path->size() != size_t(kFrames))
    throw std::runtime_error(fmt::format("tracked {} frames", path->size()));
  return secs;
}

void BM_Tracker(benchmark::State& state, const std::string& mode) {
  Clip& c = clip();
  // Each run next to its floor, so both meet the same load.
  double tracked = 0, decoded = 0;
  for (auto _ : state) {
    decoded += decodeSeconds(c.file);
    tracked += trackSeconds(c, mode);
  }
  const double runs = double(state.iterations());
  state.counters["fps"] = kFrames * runs / tracked;
  state.counters["decode_fps"] = kFrames * runs / decoded;
  state.counters["added"] = (tracked - decoded) / decoded;
}
BENCHMARK_CAPTURE(BM_Tracker, move, std::string("move"))
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Tracker, similarity, std::string("similarity"))
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Tracker, planar, std::string("planar"))
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
