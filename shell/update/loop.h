// The update thread's loop: reports each step to the backend, checks the
// feed 5 s after it starts, every 4 hours and when asked, downloads a newer
// release into Pending, and learns the next action through a long poll.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/update/feed.h"
#include "shell/update/pending.h"

namespace tulvo::shell {

struct UpdateReport {
  std::string state, version, notes, error, stage;
  double progress = 0;
};

// The compact UpdateState the backend stores; checked is empty for
// "checking".
std::string update_state_json(const std::string& current, const UpdateReport& r,
                              std::chrono::system_clock::time_point now);

// What the loop needs of the shell.
struct UpdatePorts {
  std::function<uint16_t()> port;  // the backend's port now, 0 for none
  std::function<int()> pid;        // the backend's process, 0 when unknown
  std::function<std::optional<std::string>(uint16_t port, std::string_view method,
                                           std::string_view path, std::string_view body,
                                           std::chrono::milliseconds timeout)>
      request;
  // The install path: stops the backend and installs; it returns only on
  // failure, with the error and whether a backend is ready to hear it.
  std::function<std::pair<std::string, bool>(PendingUpdate)> install;
};

struct UpdateTiming {
  std::chrono::milliseconds first{5000}, every{14'400'000}, retry{5000}, poll{40000}, throttle{1000};
};

class UpdateLoop {
 public:
  UpdateLoop(Feed feed, std::string current, Pending& pending, UpdatePorts ports,
             UpdateTiming timing = {})
      : feed_(std::move(feed)), current_(std::move(current)), pending_(pending),
        ports_(std::move(ports)), timing_(timing) {}

  [[noreturn]] void Run();
  // One check and, when a newer release is out, its download into Pending.
  void check_and_download();
  // One poll and what its action asks.
  void step();
  void report(const UpdateReport& r);

 private:
  void resendWhenMoved();

  Feed feed_;
  std::string current_;
  Pending& pending_;
  UpdatePorts ports_;
  UpdateTiming timing_;
  std::chrono::steady_clock::time_point deadline_;
  // The last report and where it went: a backend that came back on another
  // port or as another process starts "off" and hears it again.
  std::string lastReport_;
  uint16_t lastPort_ = 0;
  int lastPid_ = 0;
};

}  // namespace tulvo::shell
