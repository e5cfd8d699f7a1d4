// Seconds to draw 250 frames of a 1080p starter (MotionAll, nothing drawn
// yet) with TULVO_MOTION_WORKERS at the argument, against its floor: the
// same browser in the same run capturing a blank page of that size 250
// times with Page.captureScreenshot (motion_capture.mjs). ratio is the
// drawing's time over the captures'; fps the frames drawn a second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "bench/bench_ffmpeg.h"
#include "bench/open_project.h"
#include "internal/motion/making.h"
#include "internal/osproc/run.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/motion_spec.h"

namespace {

using namespace tulvo;
namespace fs = std::filesystem;

constexpr int kFrames = 250;
const std::string kChrome = "/usr/bin/chromium";
const std::string kScripts = std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/script";

struct Drawing {
  bench::OpenProject at{"tulvo-motion-draw-bench"};
  std::string name;

  Drawing() {
    ::setenv("TULVO_MOTION_CHROME", kChrome.c_str(), 1);
    at.host.App = at.dir / "app";
    at.host.MotionScript = kScripts + "/motion.mjs";
    at.host.Chrome = kChrome;
    engine::Project p = bench::FilmProject("none", "", 0, 1920, 1080);
    p.sources.clear();
    engine::Timeline t;
    t.fps = 25;
    t.w = 1920;
    t.h = 1080;
    at.open(std::move(p), std::move(t));
    auto made = motion::Create(at.dir.path, "lower third", "lower-third", "");
    if (!made) throw std::runtime_error(made.error().message());
    name = *made;
  }
};

Drawing& drawing() {
  static Drawing d;
  return d;
}

double drawSeconds(Drawing& d) {
  auto spec =
      motiondraw::MotionSpec(d.at.view(), *d.at.tl, engine::Motion{.name = d.name}, "", kFrames, "");
  if (!spec) throw std::runtime_error(spec.error().message());
  fs::remove_all(spec->Cache);
  const auto start = bench::Clock::now();
  auto st = motiondraw::MotionAll(d.at.view(), {}, *spec);
  const double secs = bench::secondsSince(start);
  if (!st) throw std::runtime_error(st.error().message());
  return secs;
}

double captureSeconds(Drawing& d) {
  const std::string work = d.at.dir / "capture";
  fs::remove_all(work);
  fs::create_directories(work);
  osproc::Ran ran = osproc::CombinedOutput(
      {}, std::chrono::minutes(10), "node",
      {fs::path(TULVO_SOURCE_DIR) / "bench/motion_capture.mjs", kChrome, kScripts, work, "1920",
       "1080", std::to_string(kFrames)});
  if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
  return std::stod(ran.output);
}

void BM_MotionDraw(benchmark::State& state) {
  Drawing& d = drawing();
  ::setenv("TULVO_MOTION_WORKERS", std::to_string(state.range(0)).c_str(), 1);
  // Each run next to its floor, so both meet the same load.
  double drawn = 0, captured = 0;
  for (auto _ : state) {
    captured += captureSeconds(d);
    drawn += drawSeconds(d);
  }
  ::unsetenv("TULVO_MOTION_WORKERS");
  const double runs = double(state.iterations());
  state.counters["seconds"] = drawn / runs;
  state.counters["capture_seconds"] = captured / runs;
  state.counters["ratio"] = drawn / captured;
  state.counters["fps"] = kFrames * runs / drawn;
}
BENCHMARK(BM_MotionDraw)->Arg(1)->Arg(4)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
