// The backend's processor time for one committed one-clip edit over
// loopback HTTP (POST /api/timelines/{id}/apply, answer read whole) at
// 1,000, 5,000 and 20,000 clips, against its floor: the engine's own Apply
// of the same command on the same timeline in this process, with nothing
// committed and no answer made. Rounds of each interleave, so both meet the
// same load; each side's median per edit and their ratio on one line, and
// the same edit as a dry run beside them. The edit moves the last clip out
// past the end and back, or nudges a clip inside the timeline, a different
// one each time.
//
// The backend's time is the sum of its threads' run time
// (/proc/<pid>/task/*/schedstat, nanoseconds); a thread that ends between
// two reads would take its time with it, so each line also says whether
// the threads stayed the same.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/backend_run.h"
#include "bench/bench_project.h"
#include "internal/engine/edit/apply.h"
#include "internal/engine/session/engine.h"
#include "internal/testdir/testdir.h"

namespace {

using tulvo::bench::BackendRun;
using tulvo::bench::Client;
using json = nlohmann::json;
namespace engine = tulvo::engine;

constexpr int kRounds = 7;  // interleaved pairs
constexpr int kEdits = 40;  // edits a round
// Edits before the first round: past the undo list's and the step log's
// lengths, so that each edit drops a state file and a log entry as a long
// session's do, and its state file goes over a spare's pages.
constexpr int kWarm = 520;

struct Threads {
  double ms = 0;
  std::set<std::string> ids;
};

Threads threadsOf(pid_t pid) {
  Threads t;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(task.path() / "schedstat");
    double ns = 0;
    if (f >> ns) {
      t.ms += ns / 1e6;
      t.ids.insert(task.path().filename());
    }
  }
  return t;
}

double threadMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Moves the timeline's last clip out past its end and back, edit after edit.
engine::Op moveLast(int clips, int step) {
  engine::Op o;
  o.op = "move";
  o.clip = "c" + std::to_string(clips);
  o.at = int64_t{50} * clips + (step % 2 ? 1000 : 0);
  return o;
}

// Where the bench's timelines lay their clips.
std::vector<int64_t> madeAt(int clips) {
  std::vector<int64_t> at;
  for (int i = 0; i < clips; ++i) at.push_back(int64_t{50} * i);
  return at;
}

// The place of the clip inside the timeline that the step-th edit nudges:
// a different one each edit.
size_t insideClip(int step, size_t clips) {
  return static_cast<size_t>((int64_t{step} * 7919) % static_cast<int64_t>(clips));
}

// Clip i nudged a frame along its gap from where it is; at holds where each
// clip is.
engine::Op nudge(const std::vector<int64_t>& at, size_t i) {
  engine::Op o;
  o.op = "move";
  o.clip = "c" + std::to_string(i + 1);
  o.at = at[i] % 50 ? at[i] - 1 : at[i] + 1;
  return o;
}

std::string applyBody(const engine::Op& o, bool dry) {
  json body{{"ops", {{{"op", o.op}, {"clip", o.clip}, {"at", o.at}}}}, {"label", "Move"}};
  if (dry) body["dry_run"] = true;
  return body.dump();
}

struct Project {
  tulvo::testdir::TempDir dir{"edit-cpu-bench"}, scratch{"edit-cpu-floor"};
  std::unique_ptr<engine::Engine> local;                        // the floor's engine
  std::vector<std::shared_ptr<const engine::Timeline>> floors;  // a timeline per size, here
  std::vector<std::string> ids;                                 // and as the backend names it
};

const std::vector<int> kSizes{1000, 5000, 20000};

// One project with a long timeline per size, saved for the backend and
// kept open here for the floor.
void writeProject(Project& p) {
  auto e = engine::Engine::Open(engine::bench::benchProject(), {}, p.dir.path);
  if (!e) throw std::runtime_error("no bench project");
  for (int n : kSizes)
    (*e)->NewTimelineFrom("Long " + std::to_string(n), engine::bench::timelineOf(n));
  if (!(*e)->SaveProject()) throw std::runtime_error("bench project not saved");
  (*e)->Close();
  auto floor = engine::Engine::Open(engine::bench::benchProject(), {}, p.scratch.path);
  if (!floor) throw std::runtime_error("no floor engine");
  p.local = std::move(floor).value();
  // Each floor edits a record an edit made, settled as the backend's are.
  for (int n : kSizes) {
    auto made = p.local->NewTimelineFrom("Long", engine::bench::timelineOf(n));
    engine::Applied once = engine::Apply(p.local->Src(), *made, {moveLast(n, 1)});
    if (!once) throw std::runtime_error("the floor's edit failed");
    p.floors.push_back(std::make_shared<const engine::Timeline>(std::move(once.timeline())));
  }
}

// The project outlives the backend, which saves into it as it stops.
struct Run {
  Project project;
  BackendRun backend{TULVO_BACKEND};
  Client client{backend.port, backend.token};
  std::string in;

  Run() {
    writeProject(project);
    auto opened = json::parse(
        client.Do("POST", "/api/projects/open", json{{"path", project.dir.path}}.dump()).body);
    in = "?project=" + opened["id"].get<std::string>();
    auto listed = json::parse(client.Do("GET", "/api/timelines" + in).body);
    for (int n : kSizes)
      for (const auto& t : listed["timelines"])
        if (t["name"] == "Long " + std::to_string(n)) project.ids.push_back(t["id"]);
    if (project.ids.size() != kSizes.size()) throw std::runtime_error("timelines not listed");
  }
};

// Ended at exit, so the backend is stopped and the folders go.
Run& run() {
  static Run r;
  return r;
}

// range(1): 0 moves the last clip out past the end and back, 1 nudges a
// clip inside the timeline.
void BM_OneClipEdit(benchmark::State& state) {
  const size_t which = static_cast<size_t>(state.range(0));
  const bool inside = state.range(1) != 0;
  const int clips = kSizes[which];
  Run& r = run();
  const std::string target = "/api/timelines/" + r.project.ids[which] + "/apply" + r.in;
  // Where the backend's clips are, as the edits left them; at the start,
  // where the project was made with them.
  static std::vector<std::vector<int64_t>> where(kSizes.size());
  if (where[which].empty()) where[which] = madeAt(clips);
  std::vector<int64_t>& at = where[which];
  // The floor edits the same record each time, its clips where they were made.
  const std::vector<int64_t> floorAt = madeAt(clips);
  int step = 0, failed = 0;
  auto edit = [&](bool dry) {
    const size_t i = insideClip(step, at.size());
    const engine::Op o = inside ? nudge(at, i) : moveLast(clips, step);
    ++step;
    auto a = r.client.Do("POST", target, applyBody(o, dry));
    if (a.status != 200 || a.body.find("\"status\":\"ok\"") == std::string::npos)
      ++failed;
    else if (inside && !dry)
      at[i] = o.at;
  };
  auto backendMs = [&](bool dry, bool& steady) {
    const Threads from = threadsOf(r.backend.pid);
    for (int i = 0; i < kEdits; ++i) edit(dry);
    const Threads to = threadsOf(r.backend.pid);
    if (to.ids != from.ids) steady = false;
    return (to.ms - from.ms) / kEdits;
  };
  const auto& local = r.project.floors[which];
  const engine::Sources src = r.project.local->Src();
  auto floorMs = [&] {
    const double from = threadMs();
    for (int i = 0; i < kEdits; ++i) {
      engine::Applied a = engine::Apply(
          src, *local,
          {inside ? nudge(floorAt, insideClip(i, floorAt.size())) : moveLast(clips, i)});
      if (!a) ++failed;
      benchmark::DoNotOptimize(a);
    }
    return (threadMs() - from) / kEdits;
  };
  for (int i = 0; i < kWarm; ++i) edit(false);
  std::vector<double> ours, floor, dry;
  bool steady = true;
  for (auto _ : state)
    for (int i = 0; i < kRounds; ++i) {
      ours.push_back(backendMs(false, steady));
      floor.push_back(floorMs());
      dry.push_back(backendMs(true, steady));
    }
  state.counters["clips"] = clips;
  state.counters["ours_ms"] = median(ours);
  state.counters["floor_ms"] = median(floor);
  state.counters["ratio"] = median(ours) / median(floor);
  state.counters["dry_run_ms"] = median(dry);
  state.counters["threads_steady"] = steady;
  state.counters["failed"] = failed;
}

BENCHMARK(BM_OneClipEdit)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
