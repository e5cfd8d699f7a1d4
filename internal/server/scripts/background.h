// Script runs that outlive their caller: every run goes on a task of its
// own, and one still going when the caller's foreground time is up is sent
// to the background, listed under an id ("r1", "r2", …) and announced on
// the project's event stream until it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/fanout.h"
#include "internal/server/http/pulse.h"
#include "internal/server/scripts/run_script.h"

namespace tulvo::scripts {

// The public record of a background script or render job, as the list and
// the event stream send it.
struct BgItem {
  std::string id;
  std::string kind = "script";
  std::string thread;
  std::string timeline;
  std::string label;
  core::ScriptStatus status;
  double progress = 0;
  std::string started;  // RFC 3339 in UTC
  std::string ended;
  std::string error;

  static constexpr auto fields() {
    using namespace jsonform;
    using B = BgItem;
    return std::tuple{field("id", &B::id),
                      field("kind", &B::kind),
                      omitEmpty("thread", &B::thread),
                      omitEmpty("timeline", &B::timeline),
                      omitEmpty("label", &B::label),
                      field("status", &B::status),
                      omitEmpty("progress", &B::progress),
                      field("started", &B::started),
                      omitEmpty("ended", &B::ended),
                      omitEmpty("error", &B::error)};
  }
};

// One script run, foreground or background. Its changing fields are
// guarded by the area's lock.
struct BgRun {
  std::string ID;  // empty while in the foreground
  std::string Thread;
  std::string Timeline, Label, Why;
  core::ScriptStatus Status = "running";
  std::chrono::system_clock::time_point Started, Ended;
  ToolOut Out;
  std::vector<std::string> pictures;  // kept under logs/scripts, project-relative
  bool ending = false;                // returned: no longer sent to the background
  server::Signal Done;                // the outcome is stored
  std::function<void()> stop;
  server::ToolCtx ctx;  // the run's own copy of the caller's
};

using BgFeed = server::fanout<BgItem, 64>;

// A project's script runs: the background list, the runs not yet returned
// and the subscribers.
class bgRuns {
 public:
  explicit bgRuns(server::Server s) : S(s) {}
  // Stops and joins every run first.
  ~bgRuns();
  bgRuns(const bgRuns&) = delete;
  bgRuns& operator=(const bgRuns&) = delete;

  server::Server S;
  std::mutex Mu;
  int64_t n = 0;
  std::vector<std::shared_ptr<BgRun>> List;  // oldest first, at most 50
  std::set<std::shared_ptr<BgRun>> going;

  // How many listed scripts are active.
  int64_t Running();
  std::pair<std::shared_ptr<BgFeed::Queue>, std::function<void()>> Subscribe();
  // Whether a listed script of exactly this thread is active.
  bool BgRunning(const std::string& thread);
  // Fires the stop of every run not yet returned of the thread (all for
  // an empty thread); does not wait for them.
  void StopScripts(const std::string& thread);
  // The listed script with the id; none when it never was or dropped out.
  std::shared_ptr<BgRun> Find(const std::string& id);
  // The project closes: no run starts any more, and those going are
  // stopped and waited for.
  void Close();

  // The public record; the caller holds Mu.
  BgItem itemOf(const BgRun& r) const;
  // Offers the item to every subscriber without waiting; the caller holds Mu.
  void emit(const BgRun& r);

  // Starts the run's task unless the area is closed; false when closed.
  bool start(std::function<void()> task);

 private:
  struct task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> over;
  };
  BgFeed subs_;
  bool closed_ = false;  // under Mu
  std::vector<task> tasks_;  // under Mu
};

// The project's area, made empty on first use and kept while the project
// stays open.
bgRuns& ScriptsOf(const server::Server& s);

// Fills the agent runs' slots BgRunning and StopScripts. They reach the
// area only while it lives, so an agent area that ends after it finds none.
void Wire(const server::Server& s, runs::Wiring& slots);

// Runs the code on a task of its own and waits for it up to the foreground
// time (zero: not at all). Ended by then: its outcome and no record.
// Otherwise the run is listed and the outcome is the background answer
// (its id, "running", the wait command and what to do meanwhile).
std::pair<ToolOut, std::shared_ptr<BgRun>> StartScript(
    const server::Server& s, const server::ToolCtx& ctx, const std::string& timeline,
    const std::string& code, const std::string& label, const std::string& why, int64_t timeout,
    std::chrono::nanoseconds foreground);

// TULVO_RUN_FOREGROUND in whole seconds (0 allowed); 90 s when it is unset,
// not a decimal integer or negative. Read at each call.
std::chrono::nanoseconds Foreground();

void StopScripts(const server::Server& s, const std::string& thread);
bool BgRunning(const server::Server& s, const std::string& thread);

// The listed scripts and the project's render jobs of the thread (all for
// an empty thread), newest started first.
std::vector<BgItem> Background(const server::Server& s, const std::string& thread);

// The shell command that waits for the id: the client folder as PYTHONPATH
// and the backend's Python running "-m tulvo wait", each single-quoted.
std::string WaitCommand(const server::Server& s, const std::string& id);

// The text in single quotes for a POSIX shell.
std::string ShellQuote(std::string_view text);

// Writes the pictures of a background run to logs/scripts of the project;
// the project-relative paths of those written.
std::vector<std::string> keepPictures(const server::Server& s, const std::string& id,
                                      const std::vector<std::string>& pictures);

// What a wait for the run answers: its state, and once it ended, its
// answer as an op envelope.
nlohmann::json bgAnswer(const server::Server& s, bgRuns& area, const BgRun& run);

}  // namespace tulvo::scripts
