// The cost of a live commit on a 2,000-clip timeline with five open
// proposals of 200 commands each, all of which it lays again, next to the
// same commit with no proposal open, the two in turns.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_project.h"
#include "bench/floor_pairs.h"
#include "internal/engine/session/engine.h"
#include "internal/testdir/testdir.h"

namespace tulvo::engine {
namespace {

constexpr int kClips = 2000;
constexpr int kProposals = 5;
constexpr int kOps = 200;
constexpr int kCommits = 21;

Timeline longCut() {
  Timeline t;
  t.fps = 25;
  t.w = 1920;
  t.h = 1080;
  for (const char* id : {"V1", "V2", "A1"}) {
    Track tr;
    tr.id = tr.name = id;
    tr.kind = id[0] == 'V' ? "video" : "audio";
    t.tracks.push_back(tr);
  }
  for (int i = 0; i < kClips; ++i) {
    Clip c;
    c.id = "c" + std::to_string(i + 1);
    c.track = "V1";
    c.src = "s1";
    c.at = int64_t{i} * 10;
    c.in = int64_t{i} * 10;
    c.len = 10;
    t.clips.push_back(c);
  }
  t.next = kClips;
  return t;
}

// Half inserts past the end on V2, half markers.
std::vector<Op> proposalOps(int which) {
  std::vector<Op> ops;
  for (int i = 0; i < kOps; ++i) {
    Op o;
    if (i % 2 == 0) {
      o.op = "insert";
      o.src = "s1";
      o.v = "V2";
      o.a = "-";
      o.at = int64_t{kClips} * 10 + int64_t{which} * 2000 + int64_t{i} * 10;
      o.len = 10;
    } else {
      o.op = "marker";
      o.at = int64_t{i} * 7;
      o.name = "note";
    }
    ops.push_back(o);
  }
  return ops;
}

// An engine in a folder of its own with the long cut and that many
// proposals open on it.
struct Opened {
  testdir::TempDir dir{"tulvo-bench"};
  std::unique_ptr<Engine> e;
  std::string tl;
  int64_t n = 0;
  explicit Opened(int proposals) {
    auto opened = Engine::Open(bench::benchProject(), {}, dir.path);
    if (!opened) throw std::runtime_error(opened.error().message());
    e = std::move(*opened);
    tl = e->NewTimelineFrom("Long", longCut())->id;
    for (int i = 0; i < proposals; ++i) {
      auto p = e->Begin(tl, "Agent", "agent", "", proposalOps(i), false, "");
      if (!p || p->status != "open") throw std::runtime_error("a proposal didn't lay");
    }
  }
  // One live marker committed.
  tulvo::bench::Took commit() {
    return tulvo::bench::timed([&] {
      Request r;
      Op o;
      o.op = "marker";
      o.at = ++n;
      o.name = "live";
      r.ops = {o};
      auto got = e->Apply(tl, r);
      if (!got || got->status != engine::Outcome::ok) throw std::runtime_error("the commit failed");
    });
  }
};

void BM_CommitWithFiveProposals(benchmark::State& state) {
  Opened with(kProposals), without(0);
  tulvo::bench::Paired p;
  for (auto _ : state)
    p = tulvo::bench::interleaved(
        kCommits, [&] { return with.commit(); }, [&] { return without.commit(); });
  tulvo::bench::report(state, p, "proposals_ms", "none_open_ms", 1e3);
}
BENCHMARK(BM_CommitWithFiveProposals)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tulvo::engine
