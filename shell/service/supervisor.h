// The thread that keeps one backend running for the shell: it adopts a
// suitable running backend or starts one, waits until it is ready, points
// the windows at it, starts it again when it ends and gives up after three
// quick ends in a row until a restart is asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/service/launch_plan.h"
#include "shell/service/service.h"

namespace tulvo::shell {

// What the supervisor asks of the window side; the first two post their
// work to the UI thread and return at once.
struct SupervisorHooks {
  std::function<void(uint16_t port, std::vector<std::string> ids)> pointWindows;
  std::function<void()> showStartPage;
  std::function<bool()> quitting;
  // Once, at the first readiness in the life of the shell.
  std::function<void()> firstReady;
};

struct SupervisorSetup {
  ShellFolders folders;
  std::string version;
};

void start_supervisor(Service& service, SupervisorSetup setup, SupervisorHooks hooks);

// After an update install that did not go ahead: clears the stopping flag,
// first marking the service starting when its port no longer answers, so
// the next tick starts a backend again. Answers the flag as it was.
bool probe_backend(Service& service);

// Whether the status is ready within the time, read every 100 ms.
bool wait_service_ready(Service& service, std::chrono::milliseconds within);

// Whether a listener can be bound on 127.0.0.1 at the port, as the backend
// binds it, and the port it got; port 0 asks the system for one. The
// listener closes at once.
std::optional<uint16_t> bindable(uint16_t port);

// Two page folders are one when their canonical paths are equal, else when
// the paths as given are.
bool same_folder(const std::string& a, const std::string& b);

}  // namespace tulvo::shell
