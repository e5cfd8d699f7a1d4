// A timeline's OTIO document written and read back, against the floor of
// the same bytes parsed by nlohmann and written back in the same layout by
// the shared writer; and the import of an OTIO, FCPXML and EDL file of many
// clips against reading, parsing and landing the timeline file it makes.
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
#include "internal/interchange/edl_write.h"
#include "internal/interchange/fcpxml_write.h"
#include "internal/interchange/otio_read.h"
#include "internal/interchange/otio_write.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/read.h"
#include "internal/server/exchange/build_timeline.h"
#include "internal/server/exchange/import.h"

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

// The import of a file of the clips, as the route takes it in (read,
// tidied, built and landed), against its floor: the timeline file the
// import made read, parsed and landed as a new timeline, as a project's
// open reads its timelines.
void BM_ImportAgainstTheFloor(benchmark::State& state, const char* kind) {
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
  const server::Server view = p.view();

  exchange::Built made = exchange::BuildTimeline(view, p.eng, manyClips(n));
  if (made.error || made.missing != 0) {
    state.SkipWithError(made.error ? made.error->message().c_str() : "clips went missing");
    return;
  }
  const ProjectFiles files{p.eng->Src(), [](std::string_view f) { return std::string(f); }};
  const std::string k = kind;
  const std::string bytes = k == "otio"     ? OtioBytes(files, *made.timeline)
                            : k == "fcpxml" ? FcpxmlBytes(files, "Bench", *made.timeline)
                                            : EdlText(files.sources, *made.timeline, "");
  const std::string name = "Many." + k;

  std::string error;
  std::string last;  // the timeline the latest import made
  // The one-step check reads the history back, so it stands outside the
  // timing: it is the bench's own work, not the import's.
  auto ours = [&] {
    const bench::Took took = bench::timed([&] {
      auto r = exchange::importTimelineBytes(view, bytes, name, "", 0);
      if (!r) {
        error = r.error().message();
      } else if ((*r)["missing"] != 0 || !r->contains("timeline")) {
        error = "clips went missing: " + r->dump().substr(0, 300);
      } else {
        last = (*r)["timeline"].get<std::string>();
      }
    });
    if (error.empty()) {
      auto h = p.eng->History(last, 0);
      if (!h || h->steps.size() != 1) error = "the import took more than one step";
    }
    return took;
  };
  if (ours(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string file = p.dir.path + "/timelines/" + last + ".json";
  auto floor = [&] {
    return bench::timed([&] {
      auto read = safefile::Read(file, safefile::kRecordLimit, jsonform::kReadPadding);
      engine::Timeline t;
      if (!read || !jsonform::fromPaddedJSON(*read, t)) {
        error = "the import's timeline file did not read";
        return;
      }
      benchmark::DoNotOptimize(p.eng->NewTimelineFrom("Floor", std::move(t)));
    });
  };
  bench::Paired got;
  for (auto _ : state) got = bench::interleaved(bench::kPairs, ours, floor);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  bench::report(state, got, "ours_ms", "floor_ms", 1e3);
}
BENCHMARK_CAPTURE(BM_ImportAgainstTheFloor, otio, "otio")
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportAgainstTheFloor, fcpxml, "fcpxml")
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportAgainstTheFloor, edl, "edl")
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tulvo::interchange
