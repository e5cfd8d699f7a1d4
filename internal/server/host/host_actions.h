// The host actions: stop (pausing the work so that it carries on at the
// next start), quit (ending it), restart (a new process of this program
// takes over the port and the token), each now or once nothing works; the
// one way the process ends; and the reopening of the last run's projects.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <tuple>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/host/status.h"

namespace tulvo::server {

// What a host action will do: now, or once idle with the work it waits for.
struct ActionReply {
  std::string doing;  // restart, stop or quit
  std::string when;   // now or idle
  std::optional<HostWorking> waiting_for;
  static constexpr auto fields() {
    using namespace jsonform;
    using A = ActionReply;
    return std::tuple{field("doing", &A::doing), field("when", &A::when),
                      omitEmpty("waiting_for", &A::waiting_for)};
  }
};

// How long a backend waits for the shell to stop it for an install.
inline constexpr std::chrono::seconds kInstallGrace{20};

// Runs the action on a task of its own when when is "now" or the host is
// idle; otherwise puts it off until idle, replacing any action put off
// before.
ActionReply after(Host& h, const std::string& action, const std::string& when);
// The restart op: after with "restart".
ActionReply restart(Host& h, const std::string& when);
// Carries the action out and ends the process: "quit" ends the work for
// good, "restart" pauses it and starts the new process, any other action
// pauses it.
[[noreturn]] void doAction(Host& h, const std::string& action);

// Sets Stopping and pauses every open project's work, all at once, and
// waits for them. An empty reason reads "Paused while the editor restarted".
void pauseAll(Host& h, std::string reason);
// Sets Stopping and ends every open project's work for good.
void stopWork(Host& h);

// Starts this program again, detached, with the same arguments, handing it
// the port (TULVO_TAKEOVER) and the token (TULVO_TAKEOVER_TOKEN); its output
// goes to host.log in the data folder.
errs::Status relaunch(Host& h);

// The process's one way out: ends the agent connections, drops host.json
// when it is ours and ends with the code. Runs once; a second caller waits
// for the end.
[[noreturn]] void exitHost(Host& h, int code);

// Whether the folder's edit lock was written on this machine, by any process.
bool ownLock(const std::string& dir);
// Reopens the projects of open.json, forcing those whose lock this machine
// wrote, and carries on their paused work.
void startUp(Host& h);

}  // namespace tulvo::server
