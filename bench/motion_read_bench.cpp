// Seconds to measure a 5-minute source's movement (flowOf, nothing kept
// yet), against its floor: FFmpeg in the same run reading the same file to
// the same 64 × 36 grey samples on a pipe that is read and dropped. added
// is the time the measure adds to that pass, as a multiple of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"
#include "internal/server/motions/flow_of.h"
#include "internal/testdir/testdir.h"

namespace {

using namespace tulvo;

constexpr int kSeconds = 300;

struct Source {
  testdir::TempDir dir{"tulvo-motion-bench"};
  std::string file = dir / "pan.mp4";
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;

  Source() {
    bench::ffmpeg(
        {"-f", "lavfi", "-i",
         fmt::format("testsrc2=s=1280x720:r=25:d={},crop=640:360:x='mod(t*200,640)':y=180",
                     kSeconds),
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", file});
    engine::Project p;
    p.id = "p1";
    p.name = "Bench";
    p.fps = 25;
    p.w = 640;
    p.h = 360;
    engine::Source s;
    s.id = "s1";
    s.name = "pan";
    s.frames = kSeconds * 25;
    s.fps = 25;
    s.w = 640;
    s.h = 360;
    s.media = {{"plate", "video", "", 0, file}};
    p.sources.push_back(s);
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  ~Source() { eng->Close(); }
};

Source& source() {
  static Source s;
  return s;
}

double passSeconds(const std::string& file) {
  osproc::Command cmd{.program = "ffmpeg",
                      .args = {"-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
                               "fps=10,scale=64:36:flags=area,format=gray", "-f", "rawvideo", "-"}};
  size_t bytes = 0;
  const auto start = bench::Clock::now();
  errs::Status st = osproc::Stream(
      {}, osproc::DecodeTime, cmd, [&](std::string_view block) { bytes += block.size(); }, nullptr);
  const double secs = bench::secondsSince(start);
  if (!st) throw std::runtime_error(st.error().message());
  if (bytes < size_t(64) * 36 * 10 * kSeconds)
    throw std::runtime_error(fmt::format("ffmpeg gave {} bytes", bytes));
  return secs;
}

double measureSeconds(Source& s) {
  std::filesystem::remove_all(s.dir / "cache");
  const auto start = bench::Clock::now();
  auto steps = motions::flowOf({&s.host, s.proj.get()}, "s1");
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
