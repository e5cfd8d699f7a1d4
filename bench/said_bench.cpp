// The words heard in a long cut and the gaps tightening would take out,
// against the floor of reading the same transcript words once, in turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/floor_pairs.h"
#include "internal/engine/eval/gaps.h"
#include "internal/engine/eval/said.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {
namespace {

constexpr double kFps = 25;
constexpr int64_t kTwoHours = 2 * 3600 * 25;
constexpr int kWords = 20000;
constexpr int kLineWords = 12;
constexpr int64_t kPiece = 120;
constexpr int kRounds = 21;

// An interview whose 20,000 words (one every 8 frames, some of them
// fillers, a pause now and then) fill two hours, and picture and music
// without transcripts.
const Sources& sources() {
  static const Sources s = [] {
    static const char* const vocabulary[] = {"so",     "we",    "started", "um",  "with",
                                             "the",    "idea",  "that",    "uh",  "everything",
                                             "should", "move.", "right?",  "and", "then"};
    Sources::Map m;
    Source& talk = m["interview"];
    talk.id = "interview";
    talk.fps = kFps;
    talk.frames = kTwoHours + 1000;
    int64_t f = 0;
    for (int i = 0; i < kWords; i += kLineWords) {
      Line& line = talk.lines.emplace_back();
      line.speaker = (i / kLineWords) % 5 == 0 ? "Host" : "Guest";
      line.in = f;
      for (int w = i; w < i + kLineWords && w < kWords; ++w) {
        const int64_t gap = w % 40 == 39 ? 30 : 1;
        line.words.push_back({f, f + 7, vocabulary[w % 15], 0.9});
        f += 7 + gap;
      }
      line.out = f;
    }
    for (const char* id : {"broll", "music"}) {
      Source& o = m[id];
      o.id = id;
      o.fps = kFps;
      o.frames = kTwoHours * 2;
    }
    return Sources(std::move(m));
  }();
  return s;
}

// The interview recut in pieces of 5 s taken in shuffled order, picture on
// V1 with its sound linked on A1; b-roll on V2 over every other piece and
// music under all of it on A2.
const Timeline& cut() {
  static const Timeline t = [] {
    Timeline t;
    t.id = "tl1";
    t.fps = kFps;
    for (const char* id : {"V1", "V2", "A1", "A2"}) {
      Track& tr = t.tracks.emplace_back();
      tr.id = id;
      tr.kind = id[0] == 'V' ? "video" : "audio";
    }
    const int64_t pieces = kTwoHours / kPiece;
    std::vector<int64_t> order(static_cast<size_t>(pieces));
    for (int64_t i = 0; i < pieces; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    int64_t next = 1;
    auto add = [&](const char* track, const char* src, int64_t at, int64_t in, int64_t len) {
      Clip& c = t.clips.emplace_back();
      c.id = "c" + std::to_string(next++);
      c.track = track;
      c.src = src;
      c.at = at;
      c.in = in;
      c.len = len;
      return &c;
    };
    for (int64_t i = 0; i < pieces; ++i) {
      const int64_t at = i * kPiece, in = order[static_cast<size_t>(i)] * kPiece;
      const std::string link = "l" + std::to_string(i);
      add("V1", "interview", at, in, kPiece)->link = link;
      add("A1", "interview", at, in, kPiece)->link = link;
      if (i % 2 == 1) add("V2", "broll", at, at, kPiece);
    }
    add("A2", "music", 0, 0, kTwoHours);
    return t;
  }();
  return t;
}

// Its floor: every transcript word of the same sources read once.
int64_t scanWords() {
  int64_t sum = 0;
  for (const auto& [id, s] : sources())
    for (const Line& line : s.lines)
      for (const Word& w : line.words) sum += w.out - w.in + static_cast<int64_t>(w.text.size());
  return sum;
}

void BM_SaidAndGapsAgainstWordScan(benchmark::State& state) {
  size_t words = 0, ranges = 0;
  auto ours = [&] {
    return tulvo::bench::timed([&] {
      const auto said = Said(cut(), sources(), 0, 0);
      const auto gaps = Gaps(said, 12, 6, true);
      words = said.size();
      ranges = gaps.size();
      benchmark::DoNotOptimize(gaps.data());
    });
  };
  auto floor = [] { return tulvo::bench::timed([] { benchmark::DoNotOptimize(scanWords()); }); };
  tulvo::bench::Paired p;
  for (auto _ : state) p = tulvo::bench::interleaved(kRounds, ours, floor);
  tulvo::bench::report(state, p, "said_ms", "scan_ms", 1e3);
  state.counters["words"] = static_cast<double>(words);
  state.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(BM_SaidAndGapsAgainstWordScan)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tulvo::engine
