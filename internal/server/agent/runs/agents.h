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
#include <set>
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
struct AskedTool {
  std::string Name;
  bool Asks = false;
  std::string Title;  // what the artist's card calls it
};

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
  // The editor tool a permission request's title and kind name.
  std::function<std::optional<AskedTool>(std::string_view title, std::string_view kind)> ToolAsked;
  // Whether Claude Code's install runs, and whether its last one failed.
  std::function<std::pair<bool, bool>(server::Host&)> ClaudeProgress;
};

// How long an ask or question card waits for the artist: TULVO_ASK_TIMEOUT
// in whole seconds, 600 when it is unset, unreadable or not above 0.
std::chrono::seconds AskTimeout();

// Raw input this long or longer stays off a card.
inline constexpr std::size_t kLongInput = 400;
// The card's text followed by the raw input, when it is short enough to
// show: what an allowance binds is what the artist saw.
std::string WithInput(std::string text, std::string_view raw);

// What a card waited for: the artist's answer, or the time-out. Ask is
// empty when no card was shown: the run is gone, ended or stopping.
struct Waited {
  std::string ask;
  AskAnswer answer;
  bool timedOut = false;
};
struct answerBox;

// The waits of a turn; tests shorten them.
struct Durations {
  std::chrono::milliseconds grace = acp::CancelGrace;  // after a stop, for the prompt to end
  std::chrono::milliseconds stall = acp::NoProgress;   // silence that ends a turn
  std::chrono::milliseconds coalesce{100};             // the longest an update waits to go out
  std::chrono::milliseconds nodeWait = std::chrono::minutes(15);
  acp::Limits limits;  // the program's start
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
  std::string to;         // the outcome while landing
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

// What a running agent program told of itself: its models and account.
struct HarnessInfo {
  std::vector<ModelOpt> models;
  std::string current;
  std::string plan;    // the account's plan
  std::string source;  // how the account signs in: "key", "login", "none", …
  std::chrono::system_clock::time_point at;  // when it was learned
};

// The agent id → spec lookup of the harnesses.
using SpecLookup = std::function<errs::Result<AgentSpec>(const server::Host&, std::string_view)>;

class Agents : public acp::Asker {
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
  Wiring Slots;     // filled before the first turn
  SpecLookup Spec;  // the harnesses' Spec; empty: no agent can be set up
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
  // Get without the run's steps and pictures.
  std::optional<Run> Head(std::string_view thread);
  bool Active(std::string_view run);
  // Every run, copied, oldest first.
  std::vector<Run> List();

  std::string ProposalOf(std::string_view run);
  // The run's thread: its own id when it opened the thread (or is not
  // held here); empty for no run.
  std::string ThreadOf(std::string_view run);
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
  // Ends the turn; a reported one is counted in the usage statistics.
  void finish(const std::string& run, const std::optional<errs::Error>& err,
              const std::string& stopReason, bool report);
  void Land(const std::string& run);
  // Keeps a finished house-agent turn's credits in turns.json, once its
  // final status is set.
  void noteTurn(const std::string& run);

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

  // Cards: steps that wait on the artist. Each call blocks its caller
  // until the artist answers, the card times out or the run is released.
  // Shows the card and waits up to timeout (zero: no limit).
  Waited Wait(const std::string& run, Step card, std::chrono::milliseconds timeout);
  // Calls change on the run's steps with the ask id, then emits the run.
  void Settle(const std::string& run, const std::string& ask,
              const std::function<void(Step&)>& change);
  // An ask card: the chosen option's id, "timeout", or empty when the card
  // was released (or never shown).
  std::string ParkStep(const std::string& run, Step card);
  // A question card: the answers and annotations; none when the card
  // expired.
  std::optional<AskAnswer> AskQuestions(const std::string& run, const std::vector<Question>& qs,
                                        const std::string& source);
  // A plan card, with no time-out; an empty option when it expired.
  AskAnswer reviewPlan(const std::string& run, const std::string& plan);
  // Hands the artist's answer to the card; an empty ask takes the run's
  // oldest waiting card that the answer fits.
  errs::Status Answer(const std::string& run, const std::string& ask, const AskAnswer& answer);
  // Ends the run's one-time allowances and plan approval and expires its
  // waiting cards; its thread's always-allow rules stay.
  void Release(const std::string& run);
  // The newest active run of the agent in the session; empty: none.
  std::string running(std::string_view agent, std::string_view session);

  // Allow rules. "allow_always" covers the tool in the run's whole thread;
  // "allow_once" one later call with an equal input (any input when raw
  // is empty or not JSON). Other kinds record nothing.
  void Allow(const std::string& run, std::string_view tool, std::string_view raw,
             std::string_view kind);
  // Whether a rule covers the call; uses up the run's first one-time
  // allowance for the tool.
  bool Allowed(const std::string& run, std::string_view tool, std::string_view raw);
  void Approve(const std::string& run);
  bool Approved(const std::string& run);
  // Whether the run began in plan mode.
  bool Plan(std::string_view run);

  // The answer to the agent's session/request_permission, on the request's
  // own thread.
  nlohmann::json Permission(acp::AcpConn& conn, const nlohmann::json& params) override;

  // Stopping.
  bool Stop(const std::string& run);
  // What stopping the run's live turn fires; one that never fires when the
  // run has no live turn.
  std::stop_token Halt(const std::string& run);
  void StopAll();
  void Quit();
  bool stalls(const std::string& run);
  // Marks the active runs' turns pausing, stops them, waits up to wait for
  // them to end and marks those still active paused; then saves.
  void PauseAll(const std::string& why, std::chrono::system_clock::time_point at,
                std::chrono::milliseconds wait);
  int64_t Turns();
  bool KnowsThread(std::string_view thread);

  // Retires the agent's connection after a change of its set-up and forgets
  // what it told of itself: its next turn starts a fresh program, which
  // reads the new credentials.
  void Forget(const std::string& agent);

  // What the agent's program tells of itself (_editor/info), asked when the
  // process-wide cache holds nothing fresh; the cached entry, possibly none,
  // when asking fails.
  std::optional<HarnessInfo> info(const std::string& agent);
  // Keeps the models a session/new answer reported.
  void noteModels(const std::string& agent, const nlohmann::json& models);
  // The cached entry, without asking.
  static std::optional<HarnessInfo> Cached(const std::string& agent);
  // Whether the agent's last turn found it signed out; a turn that ends
  // done, or a change of its set-up (Forget), clears it.
  static bool SignedOut(const std::string& agent);

  // Restarts.
  void CancelLeft();
  void CarryOn(const std::string& run);
  // CarryOn for every thread whose newest run is paused.
  void CarryOnAll();

  // Waits until no task of the area (a turn, a request) runs; for its end and tests.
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

  // What an emit saves: the run's thread, status and end, and whether its
  // written signature changed.
  struct emitted {
    std::string thread;
    std::string status;
    std::string ended;
    bool changed = false;
  };
  // The event of the run, under Mu.
  RunEvent eventOf(Run& r);
  // Emit in two halves: publishing under Mu, then saving outside it.
  std::optional<emitted> publish(const std::string& run);
  void persist(const emitted& e);
  // Records that the run's steps from index step on were written since its
  // previous event; the caller holds Mu.
  void wrote(const std::string& run, size_t step);
  said_t said(const std::string& run);
  std::string promptText(const std::string& run, const std::string& session, acp::AcpConn& conn,
                         const std::string& context, const std::string& replay);
  void watch(const std::string& run, std::stop_token over);
  // Ends the retired connections no turn uses any more.
  void reapRetired();
  // Forgets the agent's cached information.
  static void dropInfo(const std::string& agent);
  static void noteSignedOut(const std::string& agent, bool out);
  void startTask(std::function<void()> task);
  void cancelPending();
  void endTask();
  // Expires the run's cards and drops its allowances; the caller holds Mu.
  void releaseLocked(const std::string& run);
  nlohmann::json permission(acp::AcpConn& conn, const nlohmann::json& params);

  // Whether the area still takes updates: a connection's reader may deliver
  // one while the area ends.
  struct life {
    std::shared_mutex mu;
    bool alive = true;
  };
  std::shared_ptr<life> life_ = std::make_shared<life>();

  RunFeed subs_;
  std::map<std::string, sentRun> sent_;
  std::map<std::string, size_t> firstWritten_;  // by run: see wrote
  std::map<std::string, std::shared_ptr<coalesced>> pending_;
  std::map<std::string, std::shared_ptr<turn>> turns_;  // shared: a tool call may outlive its turn

  // The cards that wait, by ask id, with the run each is on.
  struct parked {
    std::string Run;
    std::shared_ptr<answerBox> Ch;
  };
  struct allowance {
    std::string tool;
    std::optional<nlohmann::json> input;  // none: any input
  };
  std::map<std::string, parked> asks_;
  int64_t asked_ = 0;
  std::map<std::string, std::vector<allowance>> allowed_;             // by run
  std::map<std::string, std::set<std::string, std::less<>>> always_;  // by thread
  std::set<std::string> approved_;                                    // runs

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
