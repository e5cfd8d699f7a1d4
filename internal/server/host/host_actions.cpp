#include "internal/server/host/host_actions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/bounded.h"
#include "internal/logtail/log.h"
#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"
#include "internal/plughost/shared_file.h"
#include "internal/safefile/open.h"
#include "internal/safefile/read.h"
#include "internal/server/host/projects.h"

extern char** environ;

namespace tulvo::server {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Lets the answer of the request that asked for an action leave before the
// process ends.
constexpr auto kAnswerFirst = 200ms;

// Runs the function for every open project, each on a task of its own, and
// waits for all.
template <class F>
void eachAtOnce(Host& h, F f) {
  std::vector<std::thread> tasks;
  for (auto& p : ListProjects(h)) tasks.emplace_back([p, &f] { f(*p); });
  for (auto& t : tasks) t.join();
}

// The running program's file. After an update replaced it, the file at its
// path is the new program, which is the one to start.
errs::Result<std::string> ownExecutable() {
  std::error_code ec;
  std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) return errs::Error::System("find", "/proc/self/exe", ec);
  constexpr std::string_view deleted = " (deleted)";
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return exe;
}

// This process's environment with the hand-over of the port and the token.
std::vector<std::string> handOverEnv(const Host& h) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv = *e;
    if (kv.starts_with("TULVO_TAKEOVER=") || kv.starts_with("TULVO_TAKEOVER_TOKEN=")) continue;
    env.emplace_back(kv);
  }
  env.push_back("TULVO_TAKEOVER=1");
  env.push_back("TULVO_TAKEOVER_TOKEN=" + h.Token);
  return env;
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace

ActionReply after(Host& h, const std::string& action, const std::string& when) {
  auto& l = hostLife();
  if (when == "now" || idle(h)) {
    {
      // What runs now replaces what waited, so the keep-alive task cannot
      // start that too.
      std::lock_guard lock(l.mu);
      l.pending.clear();
    }
    std::thread([&h, action] {
      std::this_thread::sleep_for(kAnswerFirst);
      doAction(h, action);
    }).detach();
    return {action, "now", std::nullopt};
  }
  {
    std::lock_guard lock(l.mu);
    l.pending = action;
  }
  if (h.Activity) h.Activity->Send();
  return {action, "idle", Status(h).working};
}

ActionReply restart(Host& h, const std::string& when) { return after(h, "restart", when); }

void doAction(Host& h, const std::string& action) {
  if (action == "quit") {
    stopWork(h);
    exitHost(h, 0);
  }
  pauseAll(h, action == "install" ? "Paused for the update" : "");
  if (action == "install") {
    // The shell takes the action through its poll, stops this backend and
    // installs; should it not, the backend ends anyway.
    if (h.Near.UpdateAsk) h.Near.UpdateAsk("install");
    std::this_thread::sleep_for(kInstallGrace);
    exitHost(h, 0);
  }
  if (action == "restart") {
    if (auto st = relaunch(h); !st) logtail::Logf("restart: {}", st.error().message());
  }
  exitHost(h, 0);
}

void pauseAll(Host& h, std::string reason) {
  if (reason.empty()) reason = "Paused while the editor restarted";
  h.Stopping = true;
  const auto at = std::chrono::system_clock::now();
  eachAtOnce(h, [&](Proj& p) {
    if (p.Services) p.Services->Pause(reason, at);
  });
}

void stopWork(Host& h) {
  h.Stopping = true;
  eachAtOnce(h, [](Proj& p) {
    if (!p.Services) return;
    p.Services->Stop();
    p.Services->Save();
  });
}

errs::Status relaunch(Host& h) {
  auto exe = ownExecutable();
  if (!exe) return exe.error();
  osproc::Command cmd{.program = *exe, .args = h.Args, .env = handOverEnv(h)};
  osproc::Detach(cmd, "");
  // Without the log the new process still runs, only unheard.
  std::string log = (fs::path(h.App) / "host.log").string();
  auto opened = safefile::Open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  osproc::Fd out(opened ? *opened : -1);
  if (out) cmd.out = cmd.err = out.get();
  return osproc::Start(cmd);
}

void exitHost(Host& h, int code) {
  std::call_once(hostLife().exiting, [&] {
    for (auto& p : ListProjects(h))
      if (p->Services) p->Services->Quit();
    if (h.Reg.None && h.Reg.None->Services) h.Reg.None->Services->Quit();
    if (hostLife().endDrawing) hostLife().endDrawing();
    if (hostLife().flushTelemetry) hostLife().flushTelemetry();
    dropHostFile(h);
    plughost::Cleanup();
    std::_Exit(code);
  });
  for (;;) std::this_thread::sleep_for(24h);  // never reached: the first caller ends the process
}

bool ownLock(const std::string& dir) {
  auto text = safefile::Read((fs::path(dir) / ".editing").string(), safefile::kSettingsLimit);
  if (!text) return false;
  auto j = jsonform::parse(*text);
  if (!j || !j->is_object() || !j->contains("host") || !(*j)["host"].is_string()) return false;
  return (*j)["host"].get<std::string>() == hostName();
}

void startUp(Host& h) {
  std::error_code ec;
  for (auto& entry : readOpen(h)) {
    if (!fs::exists(fs::path(entry.path) / "project.tulvo", ec)) continue;
    auto p = openProjectForce(h, entry.path, ownLock(entry.path));
    if (!p) {
      logtail::Logf("reopen {}: {}", entry.path, p.error().message());
      continue;
    }
    if ((*p)->Services) (*p)->Services->Resume();
  }
}

}  // namespace tulvo::server
