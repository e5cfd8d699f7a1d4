// The cost of committing a step on a long timeline with a full history (and
// of its write round alone), next to writing its timeline file's bytes, and of
// opening a project of many timelines, or of one long one, with full
// histories, next to opening it without them.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_project.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/group.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/testdir/testdir.h"

namespace tulvo::engine {
namespace {

using bench::benchProject;
using bench::timelineOf;

constexpr int kHistory = 200;

// A folder for the run, removed when the program ends.
std::string tempFolder() {
  static std::vector<std::unique_ptr<testdir::TempDir>> made;
  made.push_back(std::make_unique<testdir::TempDir>("tulvo-bench"));
  return made.back()->path;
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

// Nudges a clip a frame along its gap, a different clip each step, spread
// over the timeline: the files a commit goes over differ from its own in
// as many places as steps came between them.
Request nudgeOne(const Timeline& t, int step) {
  const Clip& c = t.clips[(static_cast<size_t>(step) * 7919) % t.clips.size()];
  Op o;
  o.op = "move";
  o.clip = c.id;
  o.at = c.at % 50 ? c.at - 1 : c.at + 1;
  Request r;
  r.label = "Move";
  r.ops = {o};
  return r;
}

void mustApply(Engine& e, const std::string& id, int step, bool spread = false) {
  const std::shared_ptr<const Timeline> t = e.Get(id)->timeline;
  auto r = e.Apply(id, spread ? nudgeOne(*t, step) : moveLast(*t, step));
  if (!r || r->status != engine::Outcome::ok) std::abort();
}

double percentile(const std::vector<double>& v, double p) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[static_cast<size_t>(p * static_cast<double>(s.size() - 1))];
}

// One engine with a long timeline whose undo list is full, of steps that
// edit one clip or (spread) a clip each.
struct Long {
  Long(int clips, bool spread) : dir(tempFolder()) {
    auto opened = Engine::Open(benchProject(), {}, dir);
    if (!opened) std::abort();
    engine = std::move(opened).value();
    engine->NewTimelineFrom("Long", timelineOf(clips));
    for (int i = 0; i < kHistory; ++i) mustApply(*engine, "tl1", i, spread);
  }
  std::string dir;
  std::unique_ptr<Engine> engine;
  int step = kHistory;
};

// Made once each and kept to the end: their folders serve every bench.
Long& longTimeline(int clips = 2000, bool spread = false) {
  static std::map<std::pair<int, bool>, Long*> made;
  Long*& l = made[{clips, spread}];
  if (!l) l = new Long(clips, spread);
  return *l;
}

void applyCommit(benchmark::State& state, int clips) {
  Long& l = longTimeline(clips);
  for (auto _ : state) mustApply(*l.engine, "tl1", l.step++);
}

void BM_ApplyCommit2000Clips(benchmark::State& state) { applyCommit(state, 2000); }
void BM_ApplyCommit20000Clips(benchmark::State& state) { applyCommit(state, 20000); }

// The same request as a dry run: applied and checked, nothing written.
void dryRun(benchmark::State& state, Long& l) {
  for (auto _ : state) {
    Request r = moveLast(*l.engine->Get("tl1")->timeline, l.step);
    r.dry_run = true;
    auto got = l.engine->Apply("tl1", r);
    if (!got || got->status != engine::Outcome::ok) std::abort();
  }
}

void BM_DryRun2000Clips(benchmark::State& state) { dryRun(state, longTimeline(2000)); }
void BM_DryRun20000Clips(benchmark::State& state) { dryRun(state, longTimeline(20000)); }

// The time and the processor time (every thread's) a call takes, in ms.
struct took {
  double ms = 0;
  double cpu = 0;
};

double processorMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

template <class F>
took timed(F&& f) {
  const double cpu = processorMs();
  const auto from = std::chrono::steady_clock::now();
  f();
  const auto wall = std::chrono::steady_clock::now() - from;
  return {std::chrono::duration<double, std::milli>(wall).count(), processorMs() - cpu};
}

// Work next to its floor, pair after pair, each going first in turn: the
// floor writes, syncs and renames the bytes of the timeline file the work
// makes durable, read before the clock starts, and syncs its folder, as a
// commit does. The file it replaces is let go after the clock stops, as a
// commit lets go of the files it replaces. The medians of each, and the
// ratio of the medians.
template <class F>
void againstFloor(benchmark::State& state, const std::string& timelineFile, F&& ours) {
  const std::string floor = tempFolder() + "/tl1.json";
  std::vector<double> wall, cpu, bare, bareCPU;
  auto work = [&] {
    const took t = timed(ours);
    wall.push_back(t.ms);
    cpu.push_back(t.cpu);
  };
  auto write = [&] {
    auto laid = safefile::Read(timelineFile);
    if (!laid) std::abort();
    const int held = ::open(floor.c_str(), O_PATH | O_CLOEXEC);
    const took t = timed([&] {
      if (!safefile::Write(floor, *laid, 0644)) std::abort();
    });
    if (held >= 0) ::close(held);
    bare.push_back(t.ms);
    bareCPU.push_back(t.cpu);
  };
  for (auto _ : state) {
    if (wall.size() % 2 == 0) {
      work();
      write();
    } else {
      write();
      work();
    }
  }
  const double o = percentile(wall, 0.5), f = percentile(bare, 0.5);
  state.counters["ours_ms"] = o;
  state.counters["floor_ms"] = f;
  state.counters["ratio"] = o / f;
  state.counters["ours_cpu_ms"] = percentile(cpu, 0.5);
  state.counters["floor_cpu_ms"] = percentile(bareCPU, 0.5);
}

// A whole commit: the edit, its checks, its encoding and its files. spread:
// each step edits a clip of its own instead of the same one.
void commitAgainstFloor(benchmark::State& state, int clips, bool spread = false) {
  Long& l = longTimeline(clips, spread);
  againstFloor(state, l.dir + "/timelines/tl1.json",
               [&] { mustApply(*l.engine, "tl1", l.step++, spread); });
}

void BM_CommitAgainstFloor2000Clips(benchmark::State& state) { commitAgainstFloor(state, 2000); }
void BM_CommitAgainstFloor20000Clips(benchmark::State& state) { commitAgainstFloor(state, 20000); }
void BM_CommitSpreadAgainstFloor2000Clips(benchmark::State& state) {
  commitAgainstFloor(state, 2000, true);
}
void BM_CommitSpreadAgainstFloor20000Clips(benchmark::State& state) {
  commitAgainstFloor(state, 20000, true);
}

// A commit's write round alone, without the edit, the checks and the
// encoding before it: the long timeline's files as a commit writes them
// (its timeline file, a new state file, its history index and a step-log
// line, dropping the state file that falls out of the history) landed
// through a group of their own in a folder of their own. moved: every byte
// of each file sits a place or two away from where it was two commits
// before, as after an insertion near the start, so no page of the file a
// write goes over holds its bytes already.
void roundAgainstFloor(benchmark::State& state, int clips, bool moved = false) {
  Long& l = longTimeline(clips);
  const std::string compact = jsonform::toJSON(*l.engine->Get("tl1")->timeline);
  const std::string laid = jsonform::layOut(compact);
  auto index = safefile::Read(l.dir + "/history/tl1/index.json");
  if (!index) std::abort();
  const std::string dir = tempFolder();
  for (const char* sub : {"/timelines", "/history/tl1", "/log"})
    if (!safefile::MakeDirs(dir + sub, 0755)) std::abort();
  const std::string line = "{\"rev\":1,\"label\":\"Move\",\"by\":\"you\"}\n";
  safefile::Group group;
  auto stateFile = [&](int n) { return dir + "/history/tl1/s" + std::to_string(n) + ".json"; };
  int n = 0;
  againstFloor(state, l.dir + "/timelines/tl1.json", [&] {
    const std::string lead(moved ? static_cast<size_t>(n % 3) : 0, ' ');
    safefile::Group::Commit c;
    c.write(dir + "/timelines/tl1.json", lead + laid, 0644);
    c.write(stateFile(++n), lead + compact, 0644);
    c.write(dir + "/history/tl1/index.json", lead + *index, 0644);
    c.append(dir + "/log/tl1.jsonl", line, 0644);
    if (n > kHistory) c.remove(stateFile(n - kHistory));
    if (!group.wait(group.submit(std::move(c))).files) std::abort();
  });
}

void BM_CommitRound2000Clips(benchmark::State& state) { roundAgainstFloor(state, 2000); }
void BM_CommitRound20000Clips(benchmark::State& state) { roundAgainstFloor(state, 20000); }
void BM_CommitRoundMoved2000Clips(benchmark::State& state) {
  roundAgainstFloor(state, 2000, true);
}
void BM_CommitRoundMoved20000Clips(benchmark::State& state) {
  roundAgainstFloor(state, 20000, true);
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

// A copy of the folder with no history: the floor an open is measured
// against. The same timeline files, step logs and project are opened; the
// open with history reads each index and the newest state file besides.
std::string withoutHistory(const std::string& from) {
  std::string d = tempFolder();
  std::filesystem::copy(from, d, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(d + "/history");
  return d;
}

const std::string& twentyTimelinesNoHistory() {
  static const std::string dir = withoutHistory(twentyTimelines());
  return dir;
}

// A folder of one timeline of 5,000 clips with a full history.
const std::string& longTimelineFolder() {
  static const std::string dir = [] {
    std::string d = tempFolder();
    auto opened = Engine::Open(benchProject(), {}, d);
    if (!opened) std::abort();
    auto e = std::move(opened).value();
    const std::string id = e->NewTimelineFrom("Long", timelineOf(5000))->id;
    for (int i = 0; i < kHistory; ++i) mustApply(*e, id, i);
    return d;
  }();
  return dir;
}

const std::string& longTimelineFolderNoHistory() {
  static const std::string dir = withoutHistory(longTimelineFolder());
  return dir;
}

// Each round opens the folder and closes it again.
void openFolder(benchmark::State& state, const std::string& dir, size_t timelines, int64_t rev) {
  const std::string last = "tl" + std::to_string(timelines);
  for (auto _ : state) {
    auto e = Engine::Open(benchProject(), {}, dir);
    if (!e || (*e)->Timelines().size() != timelines || (*e)->Get(last)->rev != rev) std::abort();
    benchmark::DoNotOptimize(e);
  }
}

void BM_Open20TimelinesFullHistories(benchmark::State& state) {
  openFolder(state, twentyTimelines(), 20, kHistory);
}

void BM_Open20TimelinesNoHistory(benchmark::State& state) {
  openFolder(state, twentyTimelinesNoHistory(), 20, 0);
}

void BM_OpenLongTimelineFullHistory(benchmark::State& state) {
  openFolder(state, longTimelineFolder(), 1, kHistory);
}

void BM_OpenLongTimelineNoHistory(benchmark::State& state) {
  openFolder(state, longTimelineFolderNoHistory(), 1, 0);
}

// The same opens, with history and without in turn, round after round, so
// that both meet the same load on the machine: each one's median, and the
// ratio of the medians.
double openMs(const std::string& dir, size_t timelines, int64_t rev) {
  const std::string last = "tl" + std::to_string(timelines);
  const auto from = std::chrono::steady_clock::now();
  auto e = Engine::Open(benchProject(), {}, dir);
  if (!e || (*e)->Timelines().size() != timelines || (*e)->Get(last)->rev != rev) std::abort();
  const auto took = std::chrono::steady_clock::now() - from;
  e->reset();
  return std::chrono::duration<double, std::milli>(took).count();
}

void openAgainstFloor(benchmark::State& state, const std::string& full, const std::string& bare,
                      size_t timelines) {
  std::vector<double> with, without;
  for (auto _ : state) {
    with.push_back(openMs(full, timelines, kHistory));
    without.push_back(openMs(bare, timelines, 0));
  }
  const double history = percentile(with, 0.5), floor = percentile(without, 0.5);
  state.counters["history_ms"] = history;
  state.counters["floor_ms"] = floor;
  state.counters["ratio"] = history / floor;
}

void BM_Open20TimelinesAgainstFloor(benchmark::State& state) {
  openAgainstFloor(state, twentyTimelines(), twentyTimelinesNoHistory(), 20);
}

void BM_OpenLongTimelineAgainstFloor(benchmark::State& state) {
  openAgainstFloor(state, longTimelineFolder(), longTimelineFolderNoHistory(), 1);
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
BENCHMARK(BM_ApplyCommit20000Clips)->Apply(percentiles);
// Pairs of the work and its floor; each line reports both medians.
void pairs(benchmark::internal::Benchmark* b) {
  b->Iterations(51)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CommitAgainstFloor2000Clips)->Apply(pairs);
BENCHMARK(BM_CommitRound2000Clips)->Apply(pairs);
BENCHMARK(BM_CommitAgainstFloor20000Clips)->Apply(pairs);
BENCHMARK(BM_CommitRound20000Clips)->Apply(pairs);
BENCHMARK(BM_CommitSpreadAgainstFloor2000Clips)->Apply(pairs);
BENCHMARK(BM_CommitSpreadAgainstFloor20000Clips)->Apply(pairs);
BENCHMARK(BM_CommitRoundMoved2000Clips)->Apply(pairs);
BENCHMARK(BM_CommitRoundMoved20000Clips)->Apply(pairs);
BENCHMARK(BM_Open20TimelinesFullHistories)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open20TimelinesNoHistory)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLongTimelineFullHistory)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLongTimelineNoHistory)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open20TimelinesAgainstFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLongTimelineAgainstFloor)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tulvo::engine
