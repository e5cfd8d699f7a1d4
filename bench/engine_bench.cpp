// The cost of committing a step on a long timeline with a full history,
// next to writing its timeline file once, and of opening a project of many
// timelines with full histories, next to opening it without them.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_project.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/write.h"
#include "internal/testdir/testdir.h"

namespace tulvo::engine {
namespace {

using bench::benchProject;

constexpr int kHistory = 200;

// A folder for the run, removed when the program ends.
std::string tempFolder() {
  static std::vector<std::unique_ptr<testdir::TempDir>> made;
  made.push_back(std::make_unique<testdir::TempDir>("tulvo-bench"));
  return made.back()->path;
}

Timeline timelineOf(int clips) {
  Timeline t;
  for (const char* id : {"V1", "V2"})
    t.tracks.push_back(Track{.id = id, .kind = "video", .name = id});
  for (int i = 0; i < clips; ++i) {
    Clip c;
    c.id = "c" + std::to_string(i + 1);
    c.track = i % 2 ? "V2" : "V1";
    c.src = "s1";
    c.at = int64_t{50} * i;
    c.in = int64_t{100} * i;
    c.len = 50;
    t.clips.push_back(std::move(c));
  }
  t.next = clips;
  return t;
}

// Moves the last clip out past the end and back, step after step.
Request moveLast(const Timeline& t, int step) {
  Op o;
  o.op = "move";
  o.clip = t.clips.back().id;
  o.at = int64_t{50} * static_cast<int64_t>(t.clips.size()) + (step % 2 ? 1000 : 0);
  Request r;
  r.label = "Move";
  r.ops = {o};
  return r;
}

void mustApply(Engine& e, const std::string& id, int step) {
  auto r = e.Apply(id, moveLast(*e.Get(id)->timeline, step));
  if (!r || r->status != engine::Outcome::ok) std::abort();
}

double percentile(const std::vector<double>& v, double p) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[static_cast<size_t>(p * static_cast<double>(s.size() - 1))];
}

// One engine with a long timeline and an undo list of the given length.
struct Long {
  Long(int clips, int history) : dir(tempFolder()), step(history) {
    auto opened = Engine::Open(benchProject(), {}, dir);
    if (!opened) std::abort();
    engine = std::move(opened).value();
    engine->NewTimelineFrom("Long", timelineOf(clips));
    for (int i = 0; i < history; ++i) mustApply(*engine, "tl1", i);
  }
  std::string dir;
  std::unique_ptr<Engine> engine;
  int step;
};

// 2,000 clips with a full undo list.
Long& longTimeline() {
  static Long* l = new Long(2000, kHistory);
  return *l;
}

// 20,000 clips. A dry run neither reads nor writes the history, so the undo
// list is left short to keep the setup quick.
Long& longerTimeline() {
  static Long* l = new Long(20000, 2);
  return *l;
}

void BM_ApplyCommit2000Clips(benchmark::State& state) {
  Long& l = longTimeline();
  for (auto _ : state) mustApply(*l.engine, "tl1", l.step++);
}

// The same request as a dry run: applied and checked, nothing written.
void dryRun(benchmark::State& state, Long& l) {
  for (auto _ : state) {
    Request r = moveLast(*l.engine->Get("tl1")->timeline, l.step);
    r.dry_run = true;
    auto got = l.engine->Apply("tl1", r);
    if (!got || got->status != engine::Outcome::ok) std::abort();
  }
}

void BM_DryRun2000Clips(benchmark::State& state) { dryRun(state, longTimeline()); }
void BM_DryRun20000Clips(benchmark::State& state) { dryRun(state, longerTimeline()); }

// The floor a commit is measured against: the timeline file written once.
void BM_WriteTimelineFileOnce(benchmark::State& state) {
  Long& l = longTimeline();
  const auto t = l.engine->Get("tl1")->timeline;
  std::string laid;
  for (auto _ : state) {
    const std::string compact = jsonform::toJSON(*t);
    laid.clear();
    jsonform::layOut(compact, laid);
    if (!safefile::Write(l.dir + "/timelines/tl1.json", laid, 0644)) std::abort();
  }
}

// A folder of 20 timelines of 200 clips, each with a full history.
const std::string& twentyTimelines() {
  static const std::string dir = [] {
    std::string d = tempFolder();
    auto opened = Engine::Open(benchProject(), {}, d);
    if (!opened) std::abort();
    auto e = std::move(opened).value();
    for (int n = 0; n < 20; ++n) {
      const std::string id = e->NewTimelineFrom("T", timelineOf(200))->id;
      for (int i = 0; i < kHistory; ++i) mustApply(*e, id, i);
    }
    return d;
  }();
  return dir;
}

// The same folder with no history: the floor an open is measured against.
const std::string& twentyTimelinesNoHistory() {
  static const std::string dir = [] {
    std::string d = tempFolder();
    std::filesystem::copy(twentyTimelines(), d, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(d + "/history");
    return d;
  }();
  return dir;
}

void openTwenty(benchmark::State& state, const std::string& dir, int64_t rev) {
  for (auto _ : state) {
    auto e = Engine::Open(benchProject(), {}, dir);
    if (!e || (*e)->Timelines().size() != 20 || (*e)->Get("tl20")->rev != rev) std::abort();
    benchmark::DoNotOptimize(e);
  }
}

void BM_Open20TimelinesFullHistories(benchmark::State& state) {
  openTwenty(state, twentyTimelines(), kHistory);
}

void BM_Open20TimelinesNoHistory(benchmark::State& state) {
  openTwenty(state, twentyTimelinesNoHistory(), 0);
}

void percentiles(benchmark::internal::Benchmark* b) {
  b->Iterations(1)
      ->Repetitions(300)
      ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
      ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
      ->ReportAggregatesOnly(true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ApplyCommit2000Clips)->Apply(percentiles);
BENCHMARK(BM_DryRun2000Clips)->Apply(percentiles);
BENCHMARK(BM_DryRun20000Clips)->Apply(percentiles);
BENCHMARK(BM_WriteTimelineFileOnce)->Apply(percentiles);
BENCHMARK(BM_Open20TimelinesFullHistories)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open20TimelinesNoHistory)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvo::engine
