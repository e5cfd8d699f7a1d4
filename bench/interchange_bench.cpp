// A timeline's OTIO document written and read back, against the floor of
// the same bytes parsed by nlohmann and written back in the same layout by
// the shared writer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/floor_pairs.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/interchange/otio_read.h"
#include "internal/interchange/otio_write.h"
#include "internal/jsonform/writer.h"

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

}  // namespace
}  // namespace tulvo::interchange
