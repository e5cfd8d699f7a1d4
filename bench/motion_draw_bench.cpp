// Seconds to draw 250 frames of a 1080p starter (MotionAll, nothing drawn
// yet) with TULVO_MOTION_WORKERS at the argument, against its floor: the
// same browser in the same run, as many at once as there are workers,
// capturing a blank page of that size 250 times in all with
// Page.captureScreenshot (motion_capture.mjs), the two in turns. ratio is
// the drawing's time over the captures'; fps the frames drawn a second.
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

bench::Took draw(Drawing& d) {
  auto spec = motiondraw::MotionSpec(d.at.view(), *d.at.tl, engine::Motion{.name = d.name}, "",
                                     kFrames, "");
  if (!spec) throw std::runtime_error(spec.error().message());
  fs::remove_all(spec->Cache);
  errs::Status st;
  const bench::Took took =
      bench::timed([&] { st = motiondraw::MotionAll(d.at.view(), {}, *spec); });
  if (!st) throw std::runtime_error(st.error().message());
  return took;
}

// The captures' own seconds, and the processor seconds of the whole run.
bench::Took capture(Drawing& d, int browsers) {
  const std::string work = d.at.dir / "capture";
  fs::remove_all(work);
  fs::create_directories(work);
  osproc::Ran ran;
  const bench::Took took = bench::timed([&] {
    ran = osproc::CombinedOutput(
        {}, std::chrono::minutes(10), "node",
        {fs::path(TULVO_SOURCE_DIR) / "bench/motion_capture.mjs", kChrome, kScripts, work, "1920",
         "1080", std::to_string(kFrames), std::to_string(browsers)});
  });
  if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
  return {std::stod(ran.output), took.cpu};
}

void BM_MotionDraw(benchmark::State& state) {
  Drawing& d = drawing();
  ::setenv("TULVO_MOTION_WORKERS", std::to_string(state.range(0)).c_str(), 1);
  const int workers = int(state.range(0));
  bench::Paired p;
  for (auto _ : state)
    p = bench::interleaved(
        bench::kPairs, [&] { return draw(d); }, [&] { return capture(d, workers); });
  ::unsetenv("TULVO_MOTION_WORKERS");
  bench::report(state, p, "seconds", "capture_seconds");
  bench::reportCpu(state, p, "cpu_seconds", "capture_cpu_seconds");
  state.counters["fps"] = kFrames / p.ours.value;
}
BENCHMARK(BM_MotionDraw)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
