// One connection to a running agent program over ACP: the program with its
// environment, the initialize handshake, requests and their answers, the
// reader that dispatches what the agent sends, and the notes already given
// in each session.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"
#include "internal/osproc/tree.h"
#include "internal/server/agent/acp/wire.h"
#include "internal/server/agent/runs/records.h"

namespace tulvo::acp {

inline constexpr std::chrono::milliseconds AgentStartWait = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds acpCallWait = std::chrono::seconds(120);
inline constexpr std::chrono::milliseconds CancelGrace = std::chrono::seconds(20);
inline constexpr std::chrono::milliseconds NoProgress = std::chrono::seconds(1200);

inline constexpr std::string_view kThreadPrefix = "tulvo-thread-";
inline constexpr std::string_view kShellPrefix = "tulvo-shell-";

inline constexpr std::string_view kErrGaveUp = "the agent did not stop when told";
inline constexpr std::string_view kErrFlooded =
    "the agent flooded the editor with messages, so it was stopped";

// What an agent may send before it counts as flooding: its requests are
// answered by at most kAnswerWorkers threads, and more may wait while they
// stay under both waiting bounds; lines that do not read are skipped, up to
// kUnreadLines in each kUnreadWindow. A real agent stays far below these.
inline constexpr size_t kAnswerWorkers = 16;
inline constexpr size_t kWaitingRequests = 256;
inline constexpr size_t kWaitingBytes = size_t{64} << 20;
inline constexpr size_t kUnreadLines = 10000;
inline constexpr std::chrono::seconds kUnreadWindow{10};
inline constexpr std::string_view kLiteNote =
    "The artist works in Lite, the editor's simple view, which counts time in seconds from the "
    "start of the video. In what you say, give times that way (0:05, 1:12, or \"at 4.5 "
    "seconds\"), never as timecode or frame numbers, in place of the timecodes asked for "
    "elsewhere. Say what you did and how it plays in plain words someone who isn't an editor "
    "follows: \"the music sits well under the voice\", not \"the music is 10 dB under the voice "
    "at -14 LUFS\". No decibels, LUFS or frame counts in what you say; keep those numbers for "
    "your own work and the checks.";
inline constexpr std::string_view kProNote =
    "The artist works in Pro now: give places as record timecodes again, with the craft's "
    "numbers where they help.";
inline constexpr std::string_view kStyleEmptied =
    "STYLE.md is empty now: the notes you were given no longer hold.";

// Where a run area's programs run and what they are told of the backend.
struct Place {
  std::string dir;      // the area's agent folder
  std::string project;  // the project id; empty without a project
  std::string url;      // the backend's own URL
  std::string client;   // the Python client folder
  // The host's derived secret of a purpose over a text (64 hex digits).
  std::function<std::string(std::string_view use, std::string_view of)> derived;
  // True while the runtime manager lists a part "node" that is not ready.
  std::function<bool()> nodeNotReady;
};

// The time limits of a start, and the longest line read from a program.
struct Limits {
  std::chrono::milliseconds start = AgentStartWait;
  size_t maxLine = size_t{64} << 20;
};

class AcpConn;

// Answers the requests an agent makes of the editor that the editor offers;
// the turn's side fills it.
class Asker {
 public:
  virtual ~Asker() = default;
  // The result of one session/request_permission, on a thread of its own.
  virtual nlohmann::json Permission(AcpConn& conn, const nlohmann::json& params) = 0;
};

// Receives one session update, raw, on the reader's thread and in order.
using UpdateHandler = std::function<void(const nlohmann::json& update)>;

// One request of the backend to the agent.
struct Call {
  std::string method;
  nlohmann::json params = nlohmann::json::object();
  std::chrono::milliseconds limit{0};  // zero: none
  std::function<void()> written;       // called once the request is sent
  std::stop_token stop;                // once asked: the grace starts
  std::chrono::milliseconds grace{0};
};

class AcpConn : public std::enable_shared_from_this<AcpConn> {
 public:
  // Starts the program and initialises it. Asker may be null.
  static errs::Result<std::shared_ptr<AcpConn>> Start(const runs::AgentSpec& spec,
                                                      const Place& place, const Limits& limits,
                                                      Asker* asker);
  ~AcpConn();
  AcpConn(const AcpConn&) = delete;
  AcpConn& operator=(const AcpConn&) = delete;

  const runs::AgentSpec& spec() const { return spec_; }
  pid_t pid() const { return cmd_.pid; }
  bool mcpHTTP() const { return caps_.mcpHTTP; }
  bool loadSession() const { return caps_.loadSession; }
  bool images() const { return caps_.images; }
  const std::vector<AuthMethod>& authMethods() const { return caps_.authMethods; }

  // One request and its answer's result (null when there was none).
  errs::Result<nlohmann::json> request(const Call& call);
  // Writes one message, whole.
  errs::Status send(const nlohmann::json& msg);
  // Routes the session's updates to the handler, replacing an earlier one.
  void bind(const std::string& session, UpdateHandler handler);
  bool knows(const std::string& session);
  void know(const std::string& session);
  // The note to give now in the session, or empty.
  std::string styleNote(const std::string& session, const std::string& note);
  std::string modeNote(const std::string& session, const std::string& mode);

  // Ends the program: its standard input closed, its process group killed.
  void Kill();
  // Whether the program has ended (the waiter saw it), waiting up to d.
  bool WaitDead(std::chrono::milliseconds d);
  void WaitDead();
  bool Dead();

 private:
  AcpConn(runs::AgentSpec spec, Asker* asker, size_t maxLine);
  struct Wait;

  void waiter(std::shared_ptr<std::promise<errs::Status>> started);
  void read();
  void answer(nlohmann::json id, std::string method, nlohmann::json params);
  // One line the program wrote: read through the bounded reader, then
  // delivered. False once the program floods and reading ends.
  bool take(std::string_view line);
  bool deliver(const Incoming& in, size_t bytes);
  // Queues one request of the agent for the answer workers; false when
  // too many wait already.
  bool queue(const Incoming& in, size_t bytes);
  void work();
  // Marks the program as flooding, so its waiting requests fail with why;
  // the reader then stops and ends it.
  void flooded(std::string detail);

  runs::AgentSpec spec_;
  Asker* asker_;
  size_t maxLine_;
  Caps caps_;
  osproc::Command cmd_;
  osproc::Tree tree_{cmd_};
  osproc::Fd log_;

  std::mutex wmu_;  // serialises writes to in_
  osproc::Fd in_;   // kept open until the end, only shut down by Kill
  std::atomic<bool> closed_{false};
  osproc::Fd out_;

  // The reader's own count of lines that did not read.
  std::chrono::steady_clock::time_point unreadSince_;
  size_t unread_ = 0;

  struct Job {
    nlohmann::json id;
    std::string method;
    nlohmann::json params;
    size_t bytes = 0;
  };
  std::mutex jmu_;  // guards the jobs and the workers' counts
  std::condition_variable jcv_;
  std::deque<Job> jobs_;
  size_t jobBytes_ = 0;
  size_t workers_ = 0;
  size_t idle_ = 0;
  bool jobsEnd_ = false;  // the program has ended

  std::atomic<int64_t> next_{0};

  std::mutex mu_;  // guards the maps and dead_
  std::condition_variable cv_;
  std::map<int64_t, std::shared_ptr<Wait>> waits_;
  std::map<std::string, UpdateHandler> binds_;
  std::set<std::string> sessions_;
  std::map<std::string, std::string> styled_;
  std::map<std::string, std::string> moded_;
  bool dead_ = false;
  std::string ended_;  // why the backend ended the program, when it did
};

// The thread token of a thread: what its MCP endpoint takes as bearer.
std::string ThreadToken(const Place& place, std::string_view thread);
// The agent's shell token, read-only access to its project.
std::string ShellToken(const Place& place);
// The one entry of mcpServers for the thread's MCP endpoint, in the form the
// connection's agent declared it takes.
nlohmann::json McpServers(const AcpConn& conn, const Place& place, std::string_view thread);

}  // namespace tulvo::acp
