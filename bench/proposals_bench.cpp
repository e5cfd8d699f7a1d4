// The cost of a live commit on a 2,000-clip timeline with five open
// proposals of 200 commands each, all of which it lays again, next to the
// same commit with no proposal open.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_project.h"
#include "internal/engine/session/engine.h"
#include "internal/testdir/testdir.h"

namespace tulvo::engine {
namespace {

constexpr int kClips = 2000;
constexpr int kProposals = 5;
constexpr int kOps = 200;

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

void commitWith(benchmark::State& state, int proposals) {
  testdir::TempDir dir("tulvo-bench");
  auto opened = Engine::Open(bench::benchProject(), {}, dir.path);
  if (!opened) std::abort();
  std::unique_ptr<Engine> e = std::move(*opened);
  const std::string tl = e->NewTimelineFrom("Long", longCut())->id;
  for (int i = 0; i < proposals; ++i) {
    auto p = e->Begin(tl, "Agent", "agent", "", proposalOps(i), false, "");
    if (!p || p->status != "open") state.SkipWithError("a proposal didn't lay");
  }
  int64_t n = 0;
  for (auto _ : state) {
    Request r;
    Op o;
    o.op = "marker";
    o.at = ++n;
    o.name = "live";
    r.ops = {o};
    auto got = e->Apply(tl, r);
    if (!got || got->status != engine::Outcome::ok) state.SkipWithError("the commit failed");
  }
}

void BM_CommitWithFiveProposals(benchmark::State& s) { commitWith(s, kProposals); }
void BM_CommitWithoutProposals(benchmark::State& s) { commitWith(s, 0); }
BENCHMARK(BM_CommitWithFiveProposals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitWithoutProposals)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvo::engine
