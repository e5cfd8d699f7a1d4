// A project's agent-run area: the runs it holds (through the thread store),
// the connections to agent programs, the live turns, the run events the
// event stream forwards, and the turns themselves. One per project record
// and one for the project-less view.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/agent/acp/conns.h"
#include "internal/server/agent/runs/records.h"
#include "internal/server/agent/runs/thread_store.h"
#include "internal/server/host/host.h"
#include "internal/server/http/fanout.h"

namespace tulvo::runs {

// A copy of a run as published, with the number of leading steps left out
// because they did not change since the run's previous event.
struct RunEvent {
  Run run;
  int64_t From = 0;
};
using RunFeed = server::fanout<RunEvent, 64>;
struct coalesced;

// The editor tool a permission request is about, with whether it asks
// the artist first; none when it is about no editor tool.
struct AskedTool { std::string Name; bool Asks = false; };

// The neighbours a turn uses, filled by the top; an empty slot means that
// neighbour is absent (no style section, no background scripts, …).
struct Wiring {
  // The current style text for the agent; empty: no style notes.
  std::function<std::string(const server::Server&)> StyleNote;
  // The settings block sent as _meta.editor.
  std::function<nlohmann::json(const server::Server&, const Run&)> AgentSettings;
  // Adds the answers of a style question card to the style notes.
  std::function<void(const server::Server&, const std::vector<Question>&,
                     const std::map<std::string, std::string>&)>
      AddStyle;
  // The app mode, "lite" or "pro".
  std::function<std::string(const server::Server&)> Mode;
  // Whether a background script of the thread runs (empty thread: any).
  std::function<bool(const server::Server&, const std::string& thread)> BgRunning;
  // Stops the background scripts of the thread (empty thread: all).
  std::function<void(const server::Server&, const std::string& thread)> StopScripts;
  // Whether a tool title names one of the editor's own tools.
  std::function<bool(std::string_view title)> EditorTool;
  std::function<std::optional<AskedTool>(std::string_view title, std::string_view kind)> ToolAsked;
};

// The waits of a turn; tests shorten them.
struct Durations {
  std::chrono::milliseconds grace = acp::CancelGrace;    // after a stop, for the prompt to end
  std::chrono::milliseconds stall = acp::NoProgress;     // silence that ends a turn
  std::chrono::milliseconds coalesce{100};               // the longest an update waits to go out
  std::chrono::milliseconds nodeWait = std::chrono::minutes(15);
  acp::Limits limits;                                    // the program's start
  SaverPause saverPause = HalfSecond;
};

// The live record of a turn under way; guarded by the area's lock.
struct turn {
  std::string phase = "starting";  // the turn machine
  std::stop_source halt;           // closed once to stop the turn
  std::shared_ptr<acp::AcpConn> Conn;
  std::chrono::steady_clock::time_point heard = std::chrono::steady_clock::now();
  int64_t calls = 0;  // tool calls in flight
  bool stalled = false;
  bool Pausing = false;
  std::string Why;
  std::string to;  // the outcome while landing
  bool resuming = false;  // the next prompt is a carry-on
  std::string note;       // the carry-on text
};

// The body of a start request.
struct StartReq {
  std::string prompt;
  std::string timeline;
  std::string context;
  std::string thread;
  std::string agent;
  std::string model;
  std::string effort;
  std::vector<std::string> images;
  bool plan = false;
  bool again = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = StartReq;
    return std::tuple{omitEmpty("prompt", &S::prompt),   omitEmpty("timeline", &S::timeline),
                      omitEmpty("context", &S::context), omitEmpty("thread", &S::thread),
                      omitEmpty("agent", &S::agent),     omitEmpty("model", &S::model),
                      omitEmpty("effort", &S::effort),   omitEmpty("images", &S::images),
                      omitEmpty("plan", &S::plan),       omitEmpty("again", &S::again)};
  }
};

// A refusal of Begin: the HTTP status to answer with and its text.
struct Refused {
  int status = 0;
  std::string error;
};

// The agent id → spec lookup of the harnesses.
using SpecLookup = std::function<errs::Result<AgentSpec>(const server::Host&, std::string_view)>;

class Agents {
 public:
  Agents(server::Server s, std::optional<AgentSpec> builtin, Durations d);
  ~Agents();
  Agents(const Agents&) = delete;
  Agents& operator=(const Agents&) = delete;

  server::Server S;
  std::optional<AgentSpec> Builtin;
  ThreadStore store;  // its Mu is the area's lock, guarding everything below
  std::mutex& Mu;
  acp::AgentConns conns;
  Wiring Slots;       // filled before the first turn
  SpecLookup Spec;    // the harnesses' Spec; empty: no agent can be set up
  Durations Waits;

  // Loads the opened project's runs into the area.
  void Reset();
  // The agent folder, else no-project in the app data folder.
  std::string Dir();

  // The caller holds Mu.
  Run* Find(std::string_view id);
  turn& TurnOf(const std::string& id);
  // The newest run of the thread; the caller holds Mu.
  Run* newest(std::string_view thread);
  std::optional<Run> Get(std::string_view thread);
  bool Active(std::string_view run);
  // Every run, copied, oldest first.
  std::vector<Run> List();

  std::string ProposalOf(std::string_view run);
  void SetProposal(std::string_view run, const std::string& proposal);
  std::string Variant(std::string_view run, std::string_view name);
  std::string VariantOf(std::string_view run, std::string_view proposal);
  std::optional<std::map<std::string, std::string>> Variants(std::string_view run);
  std::vector<std::string> DropVariants(std::string_view run, std::string_view kept);

  // Run events.
  std::pair<std::shared_ptr<RunFeed::Queue>, std::function<void()>> Subscribe();
  void Emit(const std::string& run);
  void emitSoon(const std::string& run);
  void Update(const std::string& run, const nlohmann::json& update);

  // Briefing texts.
  std::string Outcomes(const std::string& run);
  std::string Transcript(const std::string& run);

  // Turns.
  errs::Result<Run> Begin(const StartReq& req, Refused* refused = nullptr);
  void run(const AgentSpec& spec, const std::string& run, const std::string& context);
  void finish(const std::string& run, const std::optional<errs::Error>& err,
              const std::string& stopReason);
  void Land(const std::string& run);

  // Steps the editor writes: a tool's ("done" for AddStep), a failed one,
  // and one need per run and thing needed.
  void addStep(const std::string& run, Step step);
  void StepAs(const std::string& run, const std::string& tool, const std::string& text,
              const std::string& image, const std::string& status);
  void AddStep(const std::string& run, const std::string& tool, const std::string& text,
               const std::string& image);
  void StepFailed(const std::string& run, const std::string& tool, const std::string& text,
                  const std::string& why);
  void Need(const std::string& run, const std::string& what, const std::string& why,
            const std::string& note);
  int64_t Steps(const std::string& run);
  // Before a tool runs: the call counts as a sign of life until the
  // returned function ends it.
  std::function<void()> Calling(const std::string& run);
  // After a tool call: whether its answer carries the working rules again.
  bool RuleDue(const std::string& run, const std::string& tool, const std::string& raw);

  // Stopping.
  bool Stop(const std::string& run);
  void StopAll();
  void Quit();
  bool stalls(const std::string& run);
  // Marks the active runs' turns pausing, stops them, waits up to wait for
  // them to end and marks those still active paused; then saves.
  void PauseAll(const std::string& why, std::chrono::system_clock::time_point at,
                std::chrono::milliseconds wait);
  int64_t Turns();
  bool KnowsThread(std::string_view thread);

  // Restarts.
  void CancelLeft();
  void CarryOn(const std::string& run);
  // CarryOn for every thread whose newest run is paused.
  void CarryOnAll();

  // Waits until no turn task runs; for the area's end and for tests.
  void WaitTurns();

 private:
  struct sentRun {
    std::string status;
    std::vector<uint64_t> marks;
  };
  struct said_t {
    std::string text;
    std::string proposal;
  };

  RunEvent eventOf(Run copy);
  said_t said(const std::string& run);
  std::string promptText(const std::string& run, const std::string& session, acp::AcpConn& conn,
                         const std::string& context, const std::string& replay);
  void watch(const std::string& run, std::stop_token over);
  void startTask(std::function<void()> task);
  void cancelPending();
  void endTask();

  // Whether the area still takes updates: a connection's reader may deliver
  // one while the area ends.
  struct life {
    std::shared_mutex mu;
    bool alive = true;
  };
  std::shared_ptr<life> life_ = std::make_shared<life>();

  RunFeed subs_;
  std::map<std::string, sentRun> sent_;
  std::map<std::string, std::shared_ptr<coalesced>> pending_;
  std::map<std::string, std::shared_ptr<turn>> turns_;  // shared: a tool call may outlive its turn

  std::mutex tasksMu_;
  std::condition_variable tasksCv_;
  int64_t tasks_ = 0;
};

// A new area for the view, its saver started.
std::unique_ptr<Agents> NewAgents(const server::Server& s, std::optional<AgentSpec> builtin,
                                  Durations d = {});
// The project's area, made with NewAgents on first use.
Agents& AgentsOf(const server::Server& s);

// The 64-bit FNV-1a mark of a step: two steps that differ in any field
// differ in mark.
uint64_t StepMark(const Step& step);

// The text the turn's closing line and the working preamble are made of.
extern const std::string_view kPreamble;
extern const std::string_view kPlanNote;
extern const std::string_view kClosing;
extern const std::string_view kCarryOnNote;

// "Nothing came from the agent for %d minutes, …" for the span.
std::string stalledWords(std::chrono::milliseconds d);

}  // namespace tulvo::runs
