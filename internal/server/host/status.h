// What the host is doing as a whole: the work that runs in its open
// projects and the status record GET /api/host and host.status answer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// The process-wide life record of the host, shared by the request path,
// the event stream, the host actions and the keep-alive task.
struct life {
  std::mutex mu;
  std::string
      pending;  // the host action put off until idle: "restart", "stop" or "install"; "" for none
  // Unix nanoseconds of the last request, keep-alive start or end of an event stream.
  std::atomic<int64_t> lastAsked{0};
  std::atomic<int32_t> streams{0};       // open event streams
  std::chrono::nanoseconds idleExit{0};  // set once by Main before listening; 0 or less means never
  std::once_flag exiting;                // lets exitHost run once
  // Stops the motion drawings and waits for them, so that no renderer
  // outlives the process; set once by Main before listening.
  std::function<void()> endDrawing;
  // Sends what telemetry still holds, briefly; set once by Main.
  std::function<void()> flushTelemetry;

  void note() { lastAsked = NowNanos(); }
};
life& hostLife();

// The work under way over all open projects.
struct HostWorking {
  int64_t turns = 0;
  int64_t renders = 0;
  int64_t imports = 0;
  int64_t scripts = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    using W = HostWorking;
    return std::tuple{field("turns", &W::turns), field("renders", &W::renders),
                      field("imports", &W::imports), field("scripts", &W::scripts)};
  }
};

struct HostStatus {
  std::string version;
  std::string url;
  int64_t pid = 0;
  std::string dist;
  std::string started;  // UTC, RFC 3339 with seconds
  bool stopping = false;
  std::string waiting_to;
  HostWorking working;
  std::vector<OpenProject> open;
  nlohmann::json update;  // the app update's state record
  static constexpr auto fields() {
    using namespace jsonform;
    using S = HostStatus;
    return std::tuple{field("version", &S::version),
                      field("url", &S::url),
                      field("pid", &S::pid),
                      field("dist", &S::dist),
                      field("started", &S::started),
                      field("stopping", &S::stopping),
                      field("waiting_to", &S::waiting_to),
                      field("working", &S::working),
                      field("open", &S::open),
                      field("update", &S::update)};
  }
};

// Agent turns, renders and imports summed over the open projects.
Working hostWorking(Host& h);
// The scripts running over all open projects.
int64_t scriptsRunning(Host& h);
HostStatus Status(Host& h);
// No open project is busy.
bool idle(Host& h);

}  // namespace tulvo::server
