// Applying a batch of edit commands to a large timeline through the one
// public road: copy, commands, order and invariants, as every edit pays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {
namespace {

constexpr int kSources = 1000;
constexpr int kRows = 1250;  // four clips a row: 5,000 clips
constexpr int64_t kLen = 48;

const Sources& sources() {
  static const Sources s = [] {
    Sources::Map m;
    for (int i = 0; i < kSources; ++i) {
      Source& s = m["s" + std::to_string(i)];
      s.id = "s" + std::to_string(i);
      s.name = "Take " + std::to_string(i);
      s.frames = 2000;
      s.fps = 25;
      s.media.emplace_back().key = "v1";
      s.audio = "sound.wav";
    }
    return Sources(std::move(m));
  }();
  return s;
}

// Rows of four clips end to end over V1, V2, A1 and A2; the V1 and A1 clip
// of a row are one take's picture and sound, linked. Every third picture
// plays faster, and most carry keys, an effect and a grade.
Timeline bigTimeline() {
  Timeline t;
  t.id = "tl1";
  t.name = "Big cut";
  t.project = "p1";
  t.fps = 25;
  t.w = 1920;
  t.h = 1080;
  t.start = 90000;
  for (const char* id : {"V1", "V2", "A1", "A2"}) {
    Track& tr = t.tracks.emplace_back();
    tr.id = tr.name = id;
    tr.kind = id[0] == 'V' ? "video" : "audio";
  }
  for (int i = 0; i < kRows * 4; ++i) {
    const int row = i / 4, lane = i % 4;
    Clip& c = t.clips.emplace_back();
    c.id = "c" + std::to_string(i + 1);
    c.track = t.tracks[static_cast<size_t>(lane)].id;
    c.at = row * kLen;
    c.len = kLen;
    // The linked pair plays one take; the other two lanes other takes.
    const int take = lane == 2 ? (i - 2) % kSources : i % kSources;
    c.src = "s" + std::to_string(take);
    c.in = 10 + row * 7 % 900;
    if (lane == 0 || lane == 2) c.link = "l" + std::to_string(row + 1);
    if (!c.link.empty() && row % 3 == 0) c.speed = 1.5;
    if (lane < 2) {
      c.anim["scale"] = {Key{0, 1, "out"}, Key{24, 1.2, ""}, Key{47, 1.1, ""}};
      Effect& glow = c.fx.emplace_back();
      glow.kind = "glow";
      glow.amount = 0.4;
      glow.color = "#ffcc00";
      Grade& g = c.grade.emplace();
      g.exposure = 0.25;
      g.lift = {0.01, 0, -0.01};
    }
  }
  t.next = kRows * 4;
  return t;
}

const Timeline& fixture() {
  static const Timeline t = bigTimeline();
  return t;
}

std::string v1Clip(int row) { return "c" + std::to_string(row * 4 + 1); }

// One editing pass: each command works on its own pair of rows, cycling
// through a rippled trim, a roll, a slip, a slide and a cut of V2.
std::vector<Op> batchOf(int n) {
  std::vector<Op> ops;
  for (int k = 0; k < n; ++k) {
    const int row = 2 * k + 1;
    Op& op = ops.emplace_back();
    switch (k % 5) {
      case 0:
        op = Op{.op = "trim", .clip = v1Clip(row), .edge = "tail", .delta = -2, .ripple = true};
        break;
      case 1:
        op = Op{.op = "roll", .clip = v1Clip(row), .delta = 3};
        break;
      case 2:
        op = Op{.op = "slip", .clip = v1Clip(row), .delta = 4};
        break;
      case 3:
        op = Op{.op = "slide", .clip = v1Clip(row), .delta = -1};
        break;
      default:
        op = Op{.op = "split", .at = row * kLen + kLen / 2, .tracks = {"V2"}};
    }
  }
  return ops;
}

void BM_ApplyBatch(benchmark::State& state) {
  const std::vector<Op> ops = batchOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Applied r = Apply(sources(), fixture(), ops);
    if (!r.ok()) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ApplyBatch)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvo::engine
