// Milliseconds for the look tool's frame of the cut at 1280 wide
// (POST /api/tools/look) against the page's frame route drawing the same
// frame (GET /api/frame), on the built backend over loopback. Each asks
// frames of its own copy of one timeline, so neither answers from the
// other's cache and both draw every frame; each frame is asked of both in
// turns. ratio is look over the route, of the medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/backend_run.h"
#include "bench/bench_ffmpeg.h"
#include "internal/engine/session/engine.h"

namespace {

using namespace tulvo;
using json = nlohmann::json;
using steady = std::chrono::steady_clock;

constexpr int64_t kFrames = 1500;

struct Served {
  bench::BackendRun run{TULVO_BACKEND};
  // Made before the connection opens, so the idle connection is not closed meanwhile.
  std::string file = [this] {
    const std::string path = run.data / "rushes.mkv";
    bench::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=60", "-c:v", "libx264",
                   "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p", path});
    return path;
  }();
  bench::Client client{run.port, run.token};
  std::string in, look, route;

  Served() {
    const std::string dir = run.data / "look-project";
    engine::Project p;
    p.id = "p1";
    p.name = "Look";
    p.fps = 25;
    p.w = 1920;
    p.h = 1080;
    engine::Source s;
    s.id = s.name = "rushes";
    s.frames = kFrames;
    s.fps = 25;
    s.w = 1920;
    s.h = 1080;
    s.media = {{.key = "plate", .kind = "video", .url = file}};
    p.sources.push_back(s);
    auto e = engine::Engine::Open(std::move(p), {}, dir);
    if (!e) throw std::runtime_error(e.error().message());
    engine::Timeline t;
    t.w = 1920;
    t.h = 1080;
    t.fps = 25;
    t.tracks.push_back(engine::Track{.id = "V1", .kind = "video", .name = "V1"});
    engine::Clip c;
    c.id = "c1";
    c.track = "V1";
    c.src = "rushes";
    c.len = kFrames;
    t.clips.push_back(c);
    t.next = 1;
    look = (*e)->NewTimelineFrom("Looked at", t)->id;
    route = (*e)->NewTimelineFrom("Shown", t)->id;
    if (!(*e)->SaveProject() || !(*e)->SaveAll()) throw std::runtime_error("no project");
    (*e)->Close();
    in = tulvo::bench::OpenProject(client, dir);
  }
};

void BM_LookFrameAgainstFrameRoute(benchmark::State& state) {
  Served served;
  std::vector<double> lookMs, routeMs;
  double lookCpu = 0, routeCpu = 0;
  int64_t f = 0;
  int failed = 0;
  for (auto _ : state) {
    f = (f + 7) % kFrames;
    const double c0 = bench::processorSeconds();
    auto t0 = steady::now();
    auto looked = served.client.Do(
        "POST", "/api/tools/look" + served.in,
        json{{"what", "frame"}, {"at", f}, {"width", 1280}, {"timeline", served.look}}.dump());
    auto t1 = steady::now();
    const double c1 = bench::processorSeconds();
    auto shown = served.client.Do("GET", "/api/frame" + served.in + "&tl=" + served.route +
                                             "&at=" + std::to_string(f) + "&w=1280");
    auto t2 = steady::now();
    routeCpu += bench::processorSeconds() - c1;
    lookCpu += c1 - c0;
    if (looked.status != 200 || looked.body.find("\"error\"") != std::string::npos ||
        shown.status != 200)
      ++failed;
    lookMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    routeMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  const double look = bench::median(lookMs), route = bench::median(routeMs);
  state.counters["look_ms"] = look;
  state.counters["frame_ms"] = route;
  state.counters["ratio"] = route > 0 ? look / route : 0;
  // The backend draws on all its cores: its processor time a frame, in
  // clock ticks summed over the run.
  const double frames = double(state.iterations());
  state.counters["look_cpu_ms"] = 1e3 * lookCpu / frames;
  state.counters["frame_cpu_ms"] = 1e3 * routeCpu / frames;
  state.counters["failed"] = failed;
}

BENCHMARK(BM_LookFrameAgainstFrameRoute)
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
