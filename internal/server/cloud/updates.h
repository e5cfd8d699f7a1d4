// The app's own update as the shell last reported it, and the one-place
// slot that carries the page's "check" or "install" to the shell's long
// poll. The backend checks, downloads and installs nothing itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::cloud {

inline constexpr std::chrono::seconds kPollHold{25};

class Updates {
 public:
  // The state with every empty member left out; "off" before any report.
  nlohmann::json Snapshot();
  // Replaces the waiting action, if any.
  void Ask(const std::string& action);
  // Stores a report whole, except an empty checked, which keeps the last;
  // gives the new state or why the report is refused.
  errs::Result<nlohmann::json> Report(const nlohmann::json& report);
  // The next action, "" after the hold, none when the caller left.
  std::optional<std::string> WaitNext(std::stop_token gone,
                                      std::chrono::milliseconds hold = kPollHold);

  std::function<void(const nlohmann::json&)> Changed;

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  nlohmann::json state_ = {{"state", "off"}};
  std::optional<std::string> next_;
};

// Makes the host's record and lets the host read and ask it: its status,
// its event stream and its update install.
void StartUpdates(server::Host& h);
Updates& UpdatesOf(server::Host& h);

// GET /api/update and POST /api/update/check, before the host's rows;
// POST /api/update/report and GET /api/update/next, after them.
void UpdateStateModule(const server::Server& s, server::Mux& mux);
void UpdatePollModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::cloud
