// A timeline's OTIO document written and read back, against the floor of
// the same bytes parsed by nlohmann and written back in the same layout by
// the shared writer; and a timeline import of many clips against the
// engine applying its one step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/floor_pairs.h"
#include "bench/open_project.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/interchange/otio_read.h"
#include "internal/interchange/otio_write.h"
#include "internal/jsonform/writer.h"
#include "internal/server/exchange/build_timeline.h"

namespace tulvo::interchange {
namespace {

using steady = std::chrono::steady_clock;

// 2,000 clips over four tracks cut back to back, most with keys, an effect,
// a layer and a grade, some with dissolves and speeds; every fiftieth a
// title.
engine::Timeline bigTimeline() {
  engine::Timeline t;
  t.id = "tl1";
  t.name = "Big cut";
  t.project = "p1";
  t.fps = 25;
  t.w = 1920;
  t.h = 1080;
  t.start = 90000;
  for (const char* id : {"V1", "V2", "A1", "A2"}) {
    engine::Track& tr = t.tracks.emplace_back();
    tr.id = tr.name = id;
    tr.kind = id[0] == 'V' ? "video" : "audio";
  }
  for (int i = 0; i < 2000; ++i) {
    engine::Clip& c = t.clips.emplace_back();
    c.id = "c" + std::to_string(i + 1);
    c.track = t.tracks[i % 4].id;
    c.at = (i / 4) * 48;
    c.len = 48;
    if (i % 50 == 0) {
      engine::Title& title = c.title.emplace();
      title.text = "Chapter " + std::to_string(i / 50);
      title.size = 0.08;
      title.y = 0.8;
      title.color = "#ffffff";
      continue;
    }
    c.src = "s" + std::to_string(i % 40);
    c.in = 100 + i * 7 % 900;
    if (i % 3 == 0) c.speed = 1.5;
    if (i % 5 == 0) c.dissolve = 12;
    c.anim["scale"] = {engine::Key{0, 1, "out"}, engine::Key{24, 1.2, ""},
                       engine::Key{47, 1.1, ""}};
    engine::Effect& glow = c.fx.emplace_back();
    glow.kind = "glow";
    glow.amount = 0.4;
    engine::Layer& layer = c.layer.emplace();
    layer.opacity = 0.9;
    layer.scale = 1.1;
    engine::Grade& g = c.grade.emplace();
    g.exposure = 0.25;
    g.saturation = -0.1;
  }
  t.updated = "2026-12-29T13:55:46Z";
  return t;
}

ProjectFiles projectFiles() {
  engine::Sources::Map m;
  for (int i = 0; i < 40; ++i) {
    engine::Source s;
    s.id = "s" + std::to_string(i);
    s.name = "Take " + std::to_string(i);
    s.frames = 20000;
    s.fps = 25;
    s.original = "/footage/take " + std::to_string(i) + ".mov";
    s.tc = 3600;
    s.audio = "media/" + s.id + ".wav";
    m.emplace(s.id, s);
  }
  return {engine::Sources(std::move(m)), [](std::string_view p) {
            return p.starts_with("/") ? std::string(p) : "/proj/" + std::string(p);
          }};
}

double ms(steady::time_point since) {
  return std::chrono::duration<double, std::milli>(steady::now() - since).count();
}

void BM_OtioAgainstTheFloor(benchmark::State& state) {
  const engine::Timeline t = bigTimeline();
  const ProjectFiles p = projectFiles();
  const std::string bytes = OtioBytes(p, t);
  std::vector<double> ours, floor;
  for (auto _ : state) {
    for (int round = 0; round < 15; ++round) {
      auto t0 = steady::now();
      const std::string written = OtioBytes(p, t);
      auto x = ReadOTIO(written);
      if (!x) state.SkipWithError(x.error().message().c_str());
      benchmark::DoNotOptimize(x);
      ours.push_back(ms(t0));

      auto f0 = steady::now();
      const nlohmann::json j = nlohmann::json::parse(bytes);
      std::string compact;
      jsonform::Writer w(compact);
      w.any(j);
      std::string laid = jsonform::layOut(compact, 2);
      laid += '\n';
      benchmark::DoNotOptimize(laid);
      floor.push_back(ms(f0));
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["ours_ms"] = bench::median(ours);
  state.counters["floor_ms"] = bench::median(floor);
  state.counters["ratio"] = bench::median(ours) / bench::median(floor);
  std::printf(
      "OTIO write and read of %zu clips: %.2f ms; floor %.2f ms; ratio %.2f (goal 1.5 or less)\n",
      t.clips.size(), bench::median(ours), bench::median(floor),
      bench::median(ours) / bench::median(floor));
}
BENCHMARK(BM_OtioAgainstTheFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// n clips of one source cut back to back on V1 and A1, each with a fade
// in, and a marker every hundredth.
Xtimeline manyClips(int n) {
  Xtimeline x{.Name = "Many", .Fps = 25};
  for (int i = 0; i < n; ++i) {
    for (bool video : {true, false})
      x.Clips.push_back({.Video = video,
                         .Track = 1,
                         .Name = "take.mov",
                         .From = 3600 + (i % 500) * 0.08,
                         .At = int64_t(i) * 2,
                         .Len = 2,
                         .fadeIn = 1,
                         .linked = !video});
    if (i % 100 == 0) x.markers.push_back({.at = int64_t(i) * 2, .name = "m"});
  }
  return x;
}

// A timeline import of the clips through the build, against its floor:
// the engine applying the import's one step, the same commands, to an
// empty timeline.
void BM_ImportAgainstTheFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::OpenProject p("tulvo-interchange-bench");
  engine::Project project;
  project.id = "p1";
  project.name = "Bench";
  project.fps = 25;
  project.w = 1920;
  project.h = 1080;
  engine::Source take{.id = "s1", .name = "take.mov", .frames = 1500, .fps = 25, .tc = 3600};
  take.w = 1920;
  take.h = 1080;
  take.media = {{"plate", "video", "", 0, "/nowhere/take.mov"}};
  take.audio = "/nowhere/take.wav";
  project.sources.push_back(take);
  p.open(project);
  const Xtimeline x = manyClips(n);
  std::vector<double> ours, floor;
  for (auto _ : state) {
    for (int round = 0; round < bench::kPairs; ++round) {
      auto t0 = steady::now();
      exchange::Built b = exchange::BuildTimeline(p.view(), p.eng, x);
      ours.push_back(ms(t0));
      if (b.error || b.missing != 0) {
        state.SkipWithError(b.error ? b.error->message().c_str() : "clips went missing");
        return;
      }
      auto h = p.eng->History(b.timeline->id, 0);
      if (!h || h->steps.size() != 1) {
        state.SkipWithError("the import took more than one step");
        return;
      }
      engine::Timeline empty;
      empty.fps = 25;
      empty.w = 1920;
      empty.h = 1080;
      for (const char* id : {"V1", "V2"})
        empty.tracks.push_back({.id = id, .kind = "video", .name = id});
      for (const char* id : {"A1", "A2"})
        empty.tracks.push_back({.id = id, .kind = "audio", .name = id});
      auto bare = p.eng->NewTimelineFrom("Floor", std::move(empty));
      auto f0 = steady::now();
      auto r = p.eng->Apply(bare->id, engine::Request{.label = "Floor", .ops = h->steps[0].ops});
      floor.push_back(ms(f0));
      if (!r || r->status != engine::Outcome::ok) {
        state.SkipWithError("the floor's step was refused");
        return;
      }
    }
  }
  state.counters["ours_ms"] = bench::median(ours);
  state.counters["floor_ms"] = bench::median(floor);
  state.counters["ratio"] = bench::median(ours) / bench::median(floor);
  std::printf("Timeline import of %d clips: %.2f ms; floor %.2f ms; ratio %.2f\n", n,
              bench::median(ours), bench::median(floor),
              bench::median(ours) / bench::median(floor));
}
BENCHMARK(BM_ImportAgainstTheFloor)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tulvo::interchange
