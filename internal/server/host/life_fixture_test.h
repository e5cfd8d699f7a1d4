// Project services that record the host's pauses, resumes, quits and
// watches, on a host whose life record starts clean. No test here may let
// an action run now: it would end the test process.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/status.h"
#include "internal/server/host/working_fixture_test.h"

namespace tulvo::server::testing {

class Recorded : public SetWork {
 public:
  std::mutex mu;
  std::vector<std::string> paused;  // the reasons, one per pause
  std::chrono::system_clock::time_point at;
  std::atomic<int> resumes{0}, quits{0}, watches{0};
  void Pause(const std::string& reason, std::chrono::system_clock::time_point t) override {
    std::lock_guard lock(mu);
    paused.push_back(reason);
    at = t;
  }
  void Resume() override { ++resumes; }
  void Quit() override { ++quits; }
  void Watch(std::shared_ptr<engine::Engine>) override { ++watches; }
};

inline Recorded& rec(Proj& p) { return static_cast<Recorded&>(*p.Services); }

inline void clearPending() {
  std::lock_guard lock(hostLife().mu);
  hostLife().pending.clear();
}

inline std::string pending() {
  std::lock_guard lock(hostLife().mu);
  return hostLife().pending;
}

struct LifeFixture : HostFixture {
  void SetUp() override {
    h.Near.MakeServices = [](const Server&) { return std::make_unique<Recorded>(); };
    clearPending();
    HostFixture::SetUp();
  }
  void TearDown() override {
    clearPending();
    HostFixture::TearDown();
  }
};

}  // namespace tulvo::server::testing
