/*
 * Runs scripts on threads of their own and settles, once the caller's waiting time is over,
 * whether the caller gets the outcome or a background id. One area per project holds the list and
 * the runs not yet returned, and its mutex also guards the runs' changing fields. A run's thread
 * marks the run as ending, stores the outcome and then fires Done; the starter lists the run only
 * if that mark is not yet set, so the two cannot both claim it. Stopping just fires stop tokens,
 * while closing also joins the threads.
 */
#include "internal/server/scripts/background.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>

#include <fmt/format.h>

#include "internal/safefile/write.h"
#include "internal/server/agent/runs/thread_names.h"
#include "internal/server/host/tool_waits.h"
#include "internal/server/jobs/jobs_area.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/envelope.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::scripts {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::system_clock;

namespace {

constexpr size_t kListed = 50;
constexpr std::chrono::seconds kDefaultForeground{90};

constexpr std::string_view kBackgroundNote =
    "It runs on in the background and joins your proposal when it ends. Run the wait command "
    "with Bash in the background (run_in_background) to be told when it ends, and read what it "
    "says; meanwhile don't edit what the script edits. Your turn can't end while it runs.";

// The slot's value: the area behind a handle the agent runs' slots can
// hold without keeping it past the project.
struct scriptsArea {
  std::shared_ptr<bgRuns> Bg;
  // Closes the area outright instead of relying on its destructor, because a slot function that
  // has just locked its weak handle can keep the object alive a little longer.
  ~scriptsArea() { Bg->Close(); }
};

// Hands out a shared handle to the one area in the project's slot. Code that may outlast the
// project should keep it weakly, as Wire does.
std::shared_ptr<bgRuns> handleOf(const server::Server& s) {
  return s.proj->ScriptsSlot
      .Get<scriptsArea>([&s] { return new scriptsArea{std::make_shared<bgRuns>(s.proj->View)}; })
      .Bg;
}

// A time not yet set becomes an empty text, which is how a running item comes to have no "ended".
std::string timeText(system_clock::time_point t) {
  return t == system_clock::time_point{} ? "" : textfmt::RFC3339Nano(t);
}

int64_t secondsSince(system_clock::time_point t) {
  return std::llround(std::chrono::duration<double>(system_clock::now() - t).count());
}

// RFC 3339 times of either spelling (with or without fractions) in an
// order that compares as text.
std::string sortKey(const std::string& t) {
  // The first 19 characters reach to the seconds, and the fraction is filled or cut to nine
  // digits: "10:00:00Z" ends in 000000000 and "10:00:00.5Z" in 500000000. Compared as they stand,
  // the later of these would sort first, because '.' comes before 'Z'. A shorter text, such as an
  // empty one, is its own key.
  if (t.size() < 19) return t;
  std::string key = t.substr(0, 19);
  std::string frac;
  if (t.size() > 19 && t[19] == '.')
    for (size_t i = 20; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
      frac += t[i];
  frac.resize(9, '0');
  return key + frac;
}

// Waits for the signal for as long as the duration, however long.
void waitDone(server::Signal& done, std::chrono::nanoseconds d) {
  // The deadline is fixed once and waited for in slices of at most an hour, so two and a half
  // hours take slices of 1, 1 and 0.5. The result is not reported; callers that need it ask the
  // signal.
  const auto by = std::chrono::steady_clock::now() + d;
  for (;;) {
    const auto left = by - std::chrono::steady_clock::now();
    if (left <= left.zero()) return;
    if (done.WaitFor(std::min<std::chrono::steady_clock::duration>(left, std::chrono::hours(1))))
      return;
  }
}

}  // namespace

bgRuns::~bgRuns() { Close(); }

int64_t bgRuns::Running() {
  std::lock_guard lock(Mu);
  return std::count_if(List.begin(), List.end(),
                       [](const auto& r) { return core::ScriptActive(r->Status); });
}

std::pair<std::shared_ptr<BgFeed::Queue>, std::function<void()>> bgRuns::Subscribe() {
  return subs_.Subscribe();
}

bool bgRuns::BgRunning(const std::string& thread) {
  std::lock_guard lock(Mu);
  return std::any_of(List.begin(), List.end(), [&](const auto& r) {
    return r->Thread == thread && core::ScriptActive(r->Status);
  });
}

// The stops are copied under the lock and called after it is released, because request_stop runs
// registered callbacks on the calling thread, and one that needed Mu would deadlock.
void bgRuns::StopScripts(const std::string& thread) {
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard lock(Mu);
    for (const auto& r : going)
      if (thread.empty() || r->Thread == thread) stops.push_back(r->stop);
  }
  for (const auto& stop : stops) stop();
}

std::shared_ptr<BgRun> bgRuns::Find(const std::string& id) {
  std::lock_guard lock(Mu);
  for (const auto& r : List)
    if (r->ID == id) return r;
  return nullptr;
}

// Setting closed_ and taking the tasks happen under one lock, the one start checks closed_ under,
// so no thread can be added after the swap and missed by the joins. The stops are fired before
// joining, or a long script would hold up the close until it ended by itself. A second call finds
// no tasks left.
void bgRuns::Close() {
  std::vector<task> tasks;
  {
    std::lock_guard lock(Mu);
    closed_ = true;
    tasks.swap(tasks_);
  }
  StopScripts("");
  for (task& t : tasks) {
    // An ended task may still be joinable and has to be joined, since destroying a joinable
    // std::thread terminates the process.
    if (!t.thread.joinable()) continue;
    // A run's own task that lets the project go last cannot wait for itself.
    if (t.thread.get_id() == std::this_thread::get_id())
      t.thread.detach();
    else
      t.thread.join();
  }
}

bool bgRuns::start(std::function<void()> run) {
  std::vector<task> over;
  {
    std::lock_guard lock(Mu);
    // Checked under the same lock that adds the thread, so a run either is refused or is seen by
    // Close.
    if (closed_) return false;
    // The tasks that ended are joined here, so the list holds only the live.
    auto ended = std::partition(tasks_.begin(), tasks_.end(), [](const task& t) { return !*t.over; });
    std::move(ended, tasks_.end(), std::back_inserter(over));
    tasks_.erase(ended, tasks_.end());
    // Shared between the list entry and the thread, because a detached thread sets it after its
    // entry is gone.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    tasks_.push_back({std::thread([run = std::move(run), flag] {
                        run();
                        *flag = true;
                      }),
                      flag});
  }
  // Joined outside the lock. These threads have already set their flag, so the joins return almost
  // at once.
  for (task& t : over) t.thread.join();
  return true;
}

// Reads fields that the run's thread changes, so Mu must be held. The error text is worked out
// from the outcome for a failed run and stays empty otherwise.
BgItem bgRuns::itemOf(const BgRun& r) const {
  BgItem item{.id = r.ID,
              .thread = r.Thread,
              .timeline = r.Timeline,
              .label = r.Label,
              .status = r.Status,
              .started = timeText(r.Started),
              .ended = timeText(r.Ended)};
  if (r.Status == "failed") item.error = FailureOf(r.Out);
  return item;
}

// Called under the same lock as the status change it reports, so subscribers are offered a run's
// "running" before its end.
void bgRuns::emit(const BgRun& r) { subs_.Emit(itemOf(r)); }

bgRuns& ScriptsOf(const server::Server& s) { return *handleOf(s); }

void Wire(const server::Server& s, runs::Wiring& slots) {
  // Held weakly, so the slots don't keep the area alive: with the area gone, BgRunning answers
  // false and StopScripts does nothing.
  std::weak_ptr<bgRuns> area = handleOf(s);
  slots.BgRunning = [area](const server::Server&, const std::string& thread) {
    auto a = area.lock();
    return a && a->BgRunning(thread);
  };
  slots.StopScripts = [area](const server::Server&, const std::string& thread) {
    if (auto a = area.lock()) a->StopScripts(thread);
  };
}

std::chrono::nanoseconds Foreground() {
  const char* text = std::getenv("TULVO_RUN_FOREGROUND");
  if (!text) return kDefaultForeground;
  std::string_view v(text);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be digits: "90s", "-5", an empty value and a number too large for 64 bits
  // all give the default, while "0" is kept.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0)
    return kDefaultForeground;
  // Past what the clock counts is as good as no limit.
  if (n > int64_t(1) << 32) n = int64_t(1) << 32;
  return std::chrono::seconds(n);
}

// A single quote cannot be escaped inside single quotes, so each one closes the text, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string WaitCommand(const server::Server& s, const std::string& id) {
  return fmt::format("PYTHONPATH={} {} -m tulvo wait {}", ShellQuote(s.host->Client),
                     ShellQuote(server::PythonBin(s)), id);
}

std::vector<std::string> keepPictures(const server::Server& s, const std::string& id,
                                      const std::vector<std::string>& pictures) {
  std::vector<std::string> kept;
  if (pictures.empty()) return kept;
  const fs::path dir = fs::path(s.Dir()) / "logs" / "scripts";
  if (!safefile::MakeDirs(dir.string(), 0755)) return kept;
  // Run ids count from r1 again in a new area, so the UTC time in front keeps a later run's files
  // apart from those of an earlier one with the same id.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string& p = pictures[i];
    // A PNG file has these letters in bytes 1 to 3, after one leading byte. Whatever lacks them is
    // named .jpg without a further check.
    const bool png = p.size() > 4 && p.compare(1, 3, "PNG") == 0;
    const std::string name = fmt::format("{}-{}-shown-{}{}", stamp, id, i + 1, png ? ".png" : ".jpg");
    // A picture that can't be written is left out and the rest go on; the numbers in the names
    // follow the input, so a gap may remain.
    if (safefile::Write((dir / name).string(), p, 0644)) kept.push_back("logs/scripts/" + name);
  }
  return kept;
}

void StopScripts(const server::Server& s, const std::string& thread) {
  ScriptsOf(s).StopScripts(thread);
}

bool BgRunning(const server::Server& s, const std::string& thread) {
  return ScriptsOf(s).BgRunning(thread);
}

// Starts the run, waits for it, and then either returns its outcome with a null run or lists it
// and returns the background answer with the run. A script's failure comes back as an outcome with
// IsErr set.
std::pair<ToolOut, std::shared_ptr<BgRun>> StartScript(
    const server::Server& s, const server::ToolCtx& ctx, const std::string& timeline,
    const std::string& code, const std::string& label, const std::string& why, int64_t timeout,
    std::chrono::nanoseconds foreground) {
  bgRuns& area = ScriptsOf(s);
  auto run = std::make_shared<BgRun>();
  // A stop of its own: the run outlives the call or request that started it.
  auto stop = std::make_shared<std::stop_source>();
  run->stop = [stop] { stop->request_stop(); };
  run->ctx = ctx;
  // The caller's progress callback belongs to a call that may be over while the script still runs.
  run->ctx.Progress = nullptr;
  run->Timeline = timeline;
  run->Label = label;
  run->Why = why;
  run->Started = system_clock::now();
  // Set before the thread starts, so Thread needs no lock later. Without an agent run, or with one
  // not found, it stays empty.
  if (!ctx.Run.empty()) {
    runs::Agents& agents = runs::AgentsOf(s);
    std::lock_guard lock(agents.Mu);
    if (const runs::Run* r = agents.Find(ctx.Run)) run->Thread = runs::ThreadKey(*r);
  }

  auto task = [&area, run, stop, s, timeline, code, label, why, timeout] {
    const server::ToolCtx& c = run->ctx;
    ToolOut out = RunScript(s, c, stop->get_token(), timeline, code, label, why, timeout);
    std::string id;
    {
      // Marking the run as ending and reading its ID are one locked step, matched by the check
      // before listing. An empty ID here means it stays a foreground run, so no pictures are kept
      // and nothing is announced.
      std::lock_guard lock(area.Mu);
      area.going.erase(run);
      run->ending = true;
      id = run->ID;
    }
    std::vector<std::string> kept;
    // The files are written outside the lock and before the status changes, so whoever sees the
    // run ended also finds its pictures.
    if (!id.empty()) kept = keepPictures(s, id, out.Images);
    const bool failed = out.IsErr;
    {
      std::lock_guard lock(area.Mu);
      run->Out = std::move(out);
      run->Ended = system_clock::now();
      run->pictures = std::move(kept);
      (void)core::ScriptLife().Move(run->Status, failed ? "failed" : "done");
      if (!id.empty()) area.emit(*run);
    }
    if (!id.empty()) {
      if (failed)
        scriptFailed(s, JobOf(label, why), "it failed in the background", c);
      else
        scriptStep(s, c, "A script in the background ended (done)");
    }
    // Fired after the outcome is stored, since waiters read it as soon as they wake. By now
    // BgRunning no longer counts this run either, which matters to the Land call that follows.
    run->Done.Fire();
    // A turn that ended while the script ran keeps its proposal now.
    if (!c.Run.empty()) runs::AgentsOf(s).Land(c.Run);
  };

  {
    std::lock_guard lock(area.Mu);
    // Entered before the thread starts: Close could otherwise come in between, miss this run's
    // stop and then wait for the whole script.
    area.going.insert(run);
  }
  if (!area.start(std::move(task))) {
    std::lock_guard lock(area.Mu);
    area.going.erase(run);
    return {ToolOut{.Result = "The project is closing, so no script starts in it.", .IsErr = true},
            nullptr};
  }

  if (foreground > foreground.zero()) waitDone(run->Done, foreground);
  auto outcome = [&] {
    std::lock_guard lock(area.Mu);
    return run->Out;
  };
  // Ended in time: the caller gets the outcome, and the run was never listed.
  if (run->Done.Fired()) return {outcome(), nullptr};
  std::string id;
  {
    std::lock_guard lock(area.Mu);
    // The run may have returned since the check above. If it has not, it gets its id, its place in
    // the list and its event in one locked step, and its thread will then see the id. The 51st
    // entry pushes out the oldest, which Find then no longer returns.
    if (!run->ending) {
      id = "r" + std::to_string(++area.n);
      run->ID = id;
      area.List.push_back(run);
      if (area.List.size() > kListed)
        area.List.erase(area.List.begin(), area.List.end() - ptrdiff_t(kListed));
      area.emit(*run);
    }
  }
  if (id.empty()) {
    // It returned just as its time ran out: still a foreground run.
    waitDone(run->Done, std::chrono::hours(24 * 365));
    return {outcome(), nullptr};
  }
  scriptStep(s, run->ctx, "A script goes on in the background");
  json answer = {{"background", id},
                 {"status", "running"},
                 {"wait", WaitCommand(s, id)},
                 {"note", kBackgroundNote}};
  return {ToolOut{.Result = std::move(answer)}, run};
}

std::vector<BgItem> Background(const server::Server& s, const std::string& thread) {
  std::vector<BgItem> items;
  bgRuns& area = ScriptsOf(s);
  {
    std::lock_guard lock(area.Mu);
    for (const auto& r : area.List)
      if (thread.empty() || r->Thread == thread) items.push_back(area.itemOf(*r));
  }
  // The two lists have locks of their own, taken one after the other and never together, so no
  // lock order arises.
  jobs::Jobs& q = jobs::JobsOf(s);
  {
    std::lock_guard lock(q.Mu);
    for (const auto& j : q.List_)
      if (thread.empty() || j->thread == thread)
        items.push_back({.id = j->id,
                         .kind = "render",
                         .thread = j->thread,
                         .timeline = j->timeline,
                         .label = j->name,
                         .status = j->status,
                         .progress = j->progress,
                         .started = j->created,
                         .ended = j->finished,
                         .error = j->error});
  }
  // Newest first. The sort is stable, so items with equal times keep their order, scripts ahead of
  // renders.
  std::stable_sort(items.begin(), items.end(), [](const BgItem& a, const BgItem& b) {
    return sortKey(a.started) > sortKey(b.started);
  });
  return items;
}

// Copies what it needs under the lock and builds the envelope after releasing it. A run still
// active is answered early with its seconds so far and no "answer".
json bgAnswer(const server::Server& s, bgRuns& area, const BgRun& run) {
  json a;
  ToolOut out;
  std::vector<std::string> pictures;
  bool ended = false;
  {
    std::lock_guard lock(area.Mu);
    a = {{"id", run.ID},
         {"kind", "script"},
         {"status", run.Status},
         {"label", run.Label},
         {"started", timeText(run.Started)}};
    ended = !core::ScriptActive(run.Status);
    if (!ended) {
      a["seconds"] = secondsSince(run.Started);
      return a;
    }
    a["ended"] = timeText(run.Ended);
    out = run.Out;
    pictures = run.pictures;
  }
  auto answered = RunAnswer(out);
  // A failed run has no op result, so the envelope is built from the error and an empty one.
  // Changes and pictures are added in both cases, as a failed script may have left some.
  server::OpOut op = answered ? std::move(*answered) : server::OpOut{};
  json env = oprun::OpEnvelope(answered ? nullptr : &answered.error(),
                               oprun::RevisionOf(s, run.Timeline), false, op);
  if (!out.changes.is_null()) env["changed"] = out.changes;
  if (!pictures.empty()) env["pictures"] = pictures;
  a["answer"] = std::move(env);
  return a;
}

}  // namespace tulvo::scripts
