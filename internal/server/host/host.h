// The shared records every handler reaches: the backend process (Host), one
// open project (Proj) and the pair handed to handlers (Server), with the
// registry of open projects.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/open_run.h"
#include "internal/server/http/fanout.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/pulse.h"

namespace tulvo::engine {
class Engine;
struct Source;
struct Timeline;
}  // namespace tulvo::engine

namespace tulvo::picture {
struct Motions;
}  // namespace tulvo::picture

namespace tulvo::telemetry {
class Client;
}  // namespace tulvo::telemetry

namespace tulvo::server {

// One event stream's subscription to a service's changes, each change as a
// message's JSON text.
struct Feed {
  // The next message without waiting; false when none is there.
  std::function<bool(std::string&)> Take;
  // The queue as the lag record marks it.
  const void* Queue = nullptr;
  // Has the queue ring the bell at each message.
  std::function<void(std::shared_ptr<Bell>)> Ring;
  std::function<void()> End;
};

// The runtime parts manager: downloads FFmpeg, Node and Python on demand.
class Manager {
 public:
  virtual ~Manager() = default;
  // Whether the component can be used now; a component the manager does
  // not manage is ready.
  virtual bool Ready(std::string_view component) = 0;
  // Forgets earlier failures of the components and starts getting those
  // not ready; returns at once.
  virtual void Get(const std::vector<std::string>& components) = 0;
  // Each part's state as the page reads it ({name, kind, state, ...}), in
  // the lock's order.
  virtual std::vector<nlohmann::json> Status() = 0;
  // Forgets an installed part and deletes its folder.
  virtual errs::Status Remove(std::string_view component) = 0;
  // The path of one program of a ready part; empty when it has none.
  virtual std::string Bin(std::string_view component, std::string_view program) = 0;
  // Each part's changes as "runtime" events for the event stream; a manager
  // with nothing to tell gives a feed without Take.
  virtual Feed Subscribe() { return {}; }
};

// The one sign-in to the maker's service on this machine; every package
// reads it through these calls.
class Account {
 public:
  virtual ~Account() = default;
  // The account's status record as the page reads it ({state, configured,
  // signed_in, user, device, method, pending, this_run_only}).
  virtual nlohmann::json Status() = 0;
  // The signed-in user's id; empty when nobody is signed in.
  virtual std::string UserID() = 0;
  // The maker's cloud base address in use, without a trailing "/".
  virtual std::string Cloud() = 0;
  // A usable access token, refreshed when needed; gives up at the stop.
  virtual errs::Result<std::string> AccessToken(std::stop_token stop) = 0;
};

// Lets at most a fixed number of holders through at once.
class gate {
 public:
  explicit gate(int places) : free_(places) {}
  void Take();
  // Take, unless the stop comes first: whether a place was taken.
  bool TakeUnless(std::stop_token stop);
  void Give();

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  int free_;
};

// A wake-up of one place: a poke while one is pending is dropped, and the
// poker never waits.
class Poke {
 public:
  void Send();
  // Whether a poke came within the duration; takes it.
  bool Wait(std::chrono::steady_clock::duration d);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
};

// State another package keeps on a host or a project, made on the first
// Get and never replaced.
class slot {
 public:
  template <class T, class Make>
  T& Get(Make make) {
    std::call_once(once_, [&] { value_ = std::shared_ptr<T>(make()); });
    return *static_cast<T*>(value_.get());
  }

 private:
  std::once_flag once_;
  std::shared_ptr<void> value_;
};

// One host and one project; every route, op runner and agent tool gets one.
struct Host;
struct Proj;

struct Server {
  Host* host = nullptr;
  Proj* proj = nullptr;

  // The project's engine; none on the project-less view and while the
  // project parks or closes.
  std::shared_ptr<engine::Engine> Engine() const;
  // The engine's folder, else the project folder, else "no-project" in the
  // data folder.
  std::string Dir() const;
  // A source's media URL as a path: absolute paths as they are, relative
  // ones under Dir. A relative URL that leaves Dir gives the empty text.
  std::string File(std::string_view url) const;
  // The service's own address as a URL a local program can reach.
  std::string SelfURL() const;
  // The timeline the page last read while the engine still has it, else
  // the engine's first; empty without an engine.
  std::string CurrentTimeline() const;
  // Serialises park and wake; call the returned function to release.
  std::function<void()> HoldWaking() const;
  // Notes that a window shows the project, until the release is called.
  std::function<void()> ShownIn(const std::string& window) const;
  std::vector<std::string> Windows() const;
};

// What an open project has under way, counted by its services.
struct Working {
  int64_t turns = 0;
  int64_t renders = 0;
  int64_t imports = 0;
  double render = 0;  // the highest progress among running renders
};

// The per-project services of other packages (agent runs, render queue,
// import queue, compound keeper, caches, background scripts), made with
// the project and bound to its Server.
class ProjServices {
 public:
  virtual ~ProjServices() = default;
  // Follows the engine's changes to keep compound clips current.
  virtual void Watch(std::shared_ptr<engine::Engine> e) = 0;
  // Pokes the import preparation without waiting.
  virtual void PokeImports() = 0;
  // Loads the render journal and the agent runs of the opened project.
  virtual void Reset() = 0;
  // Stops agent runs, scripts and agent connections, cancels renders and
  // stops imports.
  virtual void Stop() = 0;
  virtual void ClearFrames() = 0;
  // Each count under its own service's lock.
  virtual Working Counts() = 0;
  // The scripts running in the project, whatever started them.
  virtual int64_t ScriptsRunning() = 0;
  // Whether the agent runs know a run of the thread.
  virtual bool KnowsThread(std::string_view thread) = 0;
  // The latest run of each agent thread while it runs, threads in the order
  // of their first run, titled by the thread's first prompt; without the
  // timelines' names.
  virtual std::vector<OpenRun> Running() { return {}; }
  // For the host's stops and restarts; services that hold no such work have
  // nothing to do. Pause (reason, time) pauses the work so that it carries
  // on at the next start: active agent turns end "paused" with the reason
  // and the time, renders pause and the render and import journals are
  // written. Returns when that is done.
  virtual void Pause(const std::string&, std::chrono::system_clock::time_point) {}
  // Writes the journals of the work still under way (after Stop, the work
  // in hand), so that it carries on at the next start.
  virtual void Save() {}
  // Carries on what a pause left: paused renders, journalled imports and
  // the newest paused agent run of each thread.
  virtual void Resume() {}
  // Ends the agent connections; runs and threads stay on disk.
  virtual void Quit() {}
  // Subscribes one event stream to the services' changes (imports, …).
  virtual std::vector<Feed> Feeds() { return {}; }
  // Whether one of the project's finished renders made a file of one of
  // the paths (as text).
  virtual bool Made(const std::vector<std::string>&) { return false; }
  // The project's proxy size changed: the sources are made again at it.
  virtual void RemakeProxies(std::shared_ptr<engine::Engine>) {}
};

// A lock on a project folder written by another editor.
struct LockRecord {
  std::string host;
  std::chrono::system_clock::time_point at;
};

// A source a script made, and its file.
struct MadeMedia {
  std::string id;
  std::string file;
};

// A part of a picture as fractions of its width and height, x and y its
// top left corner.
struct Crop {
  double x = 0, y = 0, w = 1, h = 1;
};

// One source frame as JPEG bytes, with the source it was read from.
struct SourceJPEG {
  std::string jpeg;
  std::shared_ptr<const engine::Source> source;
};

// A timeline's content digest, with the very timeline it was taken of.
struct TimelineSum {
  std::shared_ptr<const engine::Timeline> of;
  std::string sum;
};

// The digests of current timelines, by project folder and timeline id
// joined by "|"; safe for any number of tasks at once.
class timelineSums {
 public:
  std::optional<TimelineSum> Get(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = sums_.find(key);
    if (it == sums_.end()) return std::nullopt;
    return it->second;
  }
  void Put(const std::string& key, TimelineSum sum) {
    std::lock_guard lock(mu_);
    sums_[key] = std::move(sum);
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, TimelineSum> sums_;
};

// One area's routes: registers its rows on a project's table.
using RouteModule = std::function<void(const Server&, Mux&)>;

// The interchange writers other packages reach through the host.
struct ExchangeSlots {
  // A timeline of the open project as an OTIO document, for the OTIO
  // patch of edits.
  std::function<std::string(const Server&, const engine::Timeline&)> OtioBytes;
};

// The telemetry client's calls, each answering at once whether the item
// was queued; empty while the host has no client, and then nothing is
// reported.
struct TelemetrySlots {
  std::function<bool(const std::string& event, const nlohmann::json& properties)> Event;
  std::function<bool(const std::string& milestone)> Milestone;
  std::function<bool(const std::string& kind, const std::string& type, const std::string& message)>
      Error;
  // A handler's failure caught by the panic guard, with the stack there.
  std::function<bool(const std::string& type, const std::string& message, const std::string& stack)>
      Panic;

  // The same calls for a caller that does not care whether a client is there.
  void Send(const std::string& event, const nlohmann::json& properties) const {
    if (Event) Event(event, properties);
  }
  void Reach(const std::string& milestone) const {
    if (Milestone) Milestone(milestone);
  }
  void Report(const std::string& kind, const std::string& type, const std::string& message) const {
    if (Error) Error(kind, type, message);
  }
};

// The house model's relay as the agent runs use it; every member is empty
// while the host has no relay, and then the house agent is not offered.
struct ModelSlots {
  // Whether the house agent may be listed.
  std::function<bool()> Offered;
  // Whether the house model can run now; else why not.
  std::function<std::pair<bool, std::string>()> Ready;
  // Starts the relay once: its base address and the secret it accepts.
  std::function<errs::Result<std::pair<std::string, std::string>>()> Ensure;
  // The credits counted under a turn key, which are then forgotten.
  std::function<double(const std::string& turn)> Spent;
  // The cloud's last refusal at or after the time, as its JSON record.
  std::function<std::optional<nlohmann::json>(std::chrono::system_clock::time_point)>
      RefusalSince;
};

// What the host uses of the packages beside it. Filled once at start-up,
// before the listener opens; an empty member means the package is not
// there, and the step that needs it is left out.
struct Neighbours {
  std::function<std::unique_ptr<ProjServices>(const Server&)> MakeServices;
  // The folder's editing lock: who else holds it, keeping it fresh until
  // the project is gone, and dropping it.
  std::function<std::optional<LockRecord>(const std::string& dir)> HeldBy;
  std::function<void(const Server&, std::shared_ptr<engine::Engine>)> HoldLock;
  std::function<void(const std::string& dir)> DropLock;
  std::function<void(const Server&)> LoadPlugins;
  // Puts the project first in the recent projects.
  std::function<void(const Server&, const std::string& dir, const std::string& name)> Remember;
  // The open project of the running script that holds the token; none for
  // no such script or one without a project.
  std::function<std::shared_ptr<Proj>(std::string_view token)> ScriptProject;
  // Takes the sources a script made out of the project, with their files
  // and cache folders; a source a timeline still uses stays.
  std::function<void(const Server&, const std::vector<MadeMedia>&)> DropMade;
  // Takes the media a proposal generated out of the project: how many
  // sources went.
  std::function<int64_t(const Server&, const std::string& proposal)> DropGenerated;
  // One JPEG frame of a source's media (key, frame, width, crop), read under
  // the stop; and one of the composed timeline.
  std::function<errs::Result<SourceJPEG>(const Server&, std::stop_token, const std::string& src,
                                         const std::string& key, int64_t frame, int64_t width,
                                         const std::optional<Crop>&)>
      FrameJPEG;
  std::function<errs::Result<std::string>(
      const Server&, std::shared_ptr<engine::Engine>, std::shared_ptr<const engine::Timeline>,
      int64_t frame, int64_t width, const std::optional<Crop>&)>
      RecordJPEG;
  // Reads a parked project again.
  std::function<errs::Status(Proj&)> Wake;
  // Notes a request on the host's life record.
  std::function<void()> Note;
  // Tells every page that the open projects changed.
  std::function<void()> Changed;
  // The route table: the modules whose rows every project's table gets, in
  // registration order.
  std::vector<RouteModule> Routes;
  std::function<std::string()> UpdateState;  // the app update's state record as JSON text
  // Puts the action ("check", "install") in the shell's update slot.
  std::function<void(const std::string&)> UpdateAsk;
  // The motion renderer's drawing of motion clips; none until it is there.
  std::shared_ptr<const picture::Motions> Motions;
  ExchangeSlots Exchange;
  TelemetrySlots Telemetry;
  // Told of every change of the account with its why word ("pending",
  // "failed", "signed_in", "revoked", "signed_out"): the model relay.
  std::function<void(Host&, const std::string& why)> AccountChanged;
  ModelSlots Model;
};

// The registry of open projects; every operation holds mu for its map access.
class openProjects {
 public:
  void Start();
  bool Started();
  void Add(std::shared_ptr<Proj> p);
  bool Remove(const Proj& p);
  void Show(const std::string& id);
  std::shared_ptr<Proj> Shown();
  bool Taken(const std::string& id);
  std::shared_ptr<Proj> Get(const std::string& id);
  std::vector<std::shared_ptr<Proj>> All();

  std::shared_ptr<Proj> None;  // the project-less view, never in open

 private:
  std::mutex mu_;
  std::optional<std::map<std::string, std::shared_ptr<Proj>>> open_;
  std::string last_;
};

// A message on a fan-out: one JSON object's text.
using Messages = fanout<std::string>;

// A text that a settings change may replace while requests read it.
class sharedText {
 public:
  std::string Get() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void Set(std::string text) {
    std::lock_guard lock(mu_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

struct Host {
  std::string App;              // the data folder
  sharedText Home;              // where new projects go by default
  std::string Addr;             // the listen address, host:port
  std::string Token;            // the host token the app's requests carry
  bool Remote = false;          // the token came from the token flag
  std::string Key;              // the secret made at each start; derived tokens come from it
  std::shared_ptr<Manager> Rt;  // none without a runtime folder
  std::shared_ptr<Account> Acct;  // set once at start-up, before the listener opens
  std::shared_ptr<telemetry::Client> Telem;  // set once at start-up; none in tests that need none
  std::string Python = "python";
  std::string Dist;  // the page build, absolute
  std::string Client;  // the Python client folder, absolute; empty when none was found
  std::string Node;
  std::string AgentScript;
  std::string MotionScript;  // the motion renderer script; empty when none was found
  std::string Chrome;    // the browser screen recordings drive; empty: none found
  std::string Recorder;  // record.mjs beside the agent script; empty when it is not there
  // Where Claude Code's install script comes from and the SHA-256 digest
  // (hex) it must have; no install without both.
  std::string ClaudeInstallURL, ClaudeInstallSum;
  std::string ClaudeRegistry;  // the npm registry Claude Code comes from; empty: npm's own
  openProjects Reg;
  Messages AppSubs;
  std::shared_ptr<Poke> Activity;
  std::shared_ptr<gate> RenderGate;
  std::shared_ptr<gate> ImportGate;
  std::string Version = "dev";
  std::vector<std::string> Args;  // the command line after the program name, for a restart
  std::chrono::system_clock::time_point Started = std::chrono::system_clock::now();
  std::atomic<bool> Stopping{false};
  std::string PosthogKey, PosthogHost;
  Neighbours Near;
  int RenderSlots = 1;  // the render-slots setting
  slot TopSlot;
  slot AgentSetupSlot;  // the agent programs' set-up and sign-in
  slot PictureViewerSlot;  // the native viewers, closed before the rest of the host goes
  slot CloudSlot;  // the model relay and the app update's state

  // Serialises opening and closing projects.
  std::mutex opening;
};

// Which project state no page has seen yet.
enum class ProjectState { none, done, failed };

struct Proj {
  std::string Id;  // empty for the project-less view
  std::atomic<std::shared_ptr<engine::Engine>> Eng;
  std::string Where;  // the project folder; empty for the project-less view
  std::atomic<std::shared_ptr<const std::string>> Cur;  // the timeline the page last read
  Messages Told;
  Server View;
  server::Mux Mux;
  Signal Gone;
  std::atomic<int32_t> Pages{0};
  std::atomic<int64_t> Seen{0};  // Unix nanoseconds of the last routed request
  std::atomic<bool> Parked{false};
  std::mutex waking;
  std::atomic<ProjectState> Unseen{ProjectState::none};
  std::chrono::system_clock::time_point Opened;
  std::mutex wmu;
  std::map<std::string, int> wins;
  std::unique_ptr<ProjServices> Services;  // none without the packages
  timelineSums Sums;
  slot AgentsSlot;    // the agent run area
  slot ProjectsSlot;  // the import queue
  slot PictureCacheSlot;  // the frame cache
  // The script runs; after the agent run area, so they are stopped and
  // joined while the area their steps go to still stands.
  slot ScriptsSlot;
  // The render queue; last, so it goes first and its renders end before
  // the caches they draw through.
  slot JobsSlot;
};

// Unix time now in nanoseconds.
int64_t NowNanos();

// The open projects, oldest opened first; never the project-less view.
std::vector<std::shared_ptr<Proj>> ListProjects(Host& h);
std::shared_ptr<Proj> ByID(Host& h, const std::string& id);
// By id; else by name, case folded, when exactly one project has it; else,
// for an absolute path, by folder (a trailing project.tulvo dropped).
std::shared_ptr<Proj> Find(Host& h, const std::string& key);
// The engine's project name while loaded, else the folder's base name.
std::string Name(const Proj& p);
// The absolute form of the path; empty stays empty, and a path that cannot
// be made absolute stays as it is.
std::string AbsPath(const std::string& path);

// Makes a timeline after checking the name and the frame; the caller
// guarantees a loaded engine.
errs::Result<std::shared_ptr<const engine::Timeline>> MakeTimeline(const Server& s,
                                                                   const std::string& name,
                                                                   const std::string& from,
                                                                   int64_t width, int64_t height,
                                                                   double fps);

// Random bytes from the system's secure source (32 unless told), as twice
// as many lower-case hex digits.
std::string NewSecret(size_t bytes = 32);

}  // namespace tulvo::server
