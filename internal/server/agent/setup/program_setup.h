// The set-up of the outside agent programs, Claude Code, Codex and Gemini
// CLI: whether each is installed and signed in, and the installs and
// sign-ins under way. One area for the host, in its set-up slot.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::setup {

// What the page is told of Claude Code.
struct ClaudeState {
  bool installed = false;
  bool signed_in = false;
  std::string path;
  bool installing = false;
  bool signing_in = false;
  std::string login_url;  // only while a sign-in runs
  std::string error;

  static constexpr auto fields() {
    using namespace jsonform;
    using C = ClaudeState;
    return std::tuple{field("installed", &C::installed),
                      field("signed_in", &C::signed_in),
                      omitEmpty("path", &C::path),
                      omitEmpty("installing", &C::installing),
                      omitEmpty("signing_in", &C::signing_in),
                      omitEmpty("login_url", &C::login_url),
                      omitEmpty("error", &C::error)};
  }
};

// One set-up card.
struct AgentSetup {
  std::string id;
  std::string name;
  bool installed = false;
  bool signed_in = false;
  std::string version;
  bool own = false;  // the app's own download
  bool installing = false;
  bool signing_in = false;
  int64_t size = 0;  // bytes of the runtime part's download
  int64_t done = 0;
  std::string login_url;  // only while a sign-in runs
  std::string error;

  static constexpr auto fields() {
    using namespace jsonform;
    using A = AgentSetup;
    return std::tuple{field("id", &A::id),
                      field("name", &A::name),
                      field("installed", &A::installed),
                      field("signed_in", &A::signed_in),
                      omitEmpty("version", &A::version),
                      omitEmpty("own", &A::own),
                      omitEmpty("installing", &A::installing),
                      omitEmpty("signing_in", &A::signing_in),
                      omitEmpty("size", &A::size),
                      omitEmpty("done", &A::done),
                      omitEmpty("login_url", &A::login_url),
                      omitEmpty("error", &A::error)};
  }
};

// Claude Code's install and sign-in; mu guards the four below it.
struct ClaudeSetup {
  server::Host* host = nullptr;
  std::mutex mu;
  bool installing = false;
  bool signingIn = false;
  std::string loginURL;  // kept after the sign-in until the next one starts
  std::string err;       // the last failure
};

// One Codex or Gemini CLI sign-in.
struct signIn {
  bool busy = false;
  std::string url;
  std::string err;
};

// The other agents' sign-ins, worked through the project-less view's run
// area; mu guards login and its entries.
struct agentSetups {
  server::Server none;
  ClaudeSetup* claude = nullptr;
  std::mutex mu;
  std::map<std::string, signIn> login;  // by agent id, made at its first sign-in
};

class ProgramSetup {
 public:
  explicit ProgramSetup(server::Host& h);
  // Waits for the installs and sign-ins under way.
  ~ProgramSetup();
  ProgramSetup(const ProgramSetup&) = delete;
  ProgramSetup& operator=(const ProgramSetup&) = delete;

  server::Host& host;
  ClaudeSetup claude;
  agentSetups agents;

  // Starts an install or sign-in on a thread of its own and tells the
  // pages, unless one is under way: begin, called under mu, marks it begun
  // and answers false when it already was.
  void Start(std::mutex& mu, const std::function<bool()>& begin, std::function<void()> task);
  // Waits until no install or sign-in runs.
  void WaitTasks();

 private:
  std::mutex tasksMu_;
  std::condition_variable tasksCv_;
  int tasks_ = 0;
};

// The host's set-up area, made on first use.
ProgramSetup& AgentSetupOf(server::Host& h);

// Tells every open page to read the set-up again.
void SetupChanged(server::Host& h);

// After an agent's set-up changed: Claude Code's sign-in answer is asked
// again, the agent's connection is retired in the project-less view and in
// every open project, and the pages are told.
void Forget(server::Host& h, const std::string& agent);

// Whether Claude Code's install runs, and whether its last install or
// sign-in failed.
struct ClaudeProgressFlags {
  bool installing = false;
  bool failed = false;
};
ClaudeProgressFlags ClaudeProgress(server::Host& h);

}  // namespace tulvo::setup
