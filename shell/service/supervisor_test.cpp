#include "shell/service/supervisor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/testdir/testdir.h"
#include "shell/service/backend_client.h"
#include "shell/service/recorder_test.h"

namespace tulvo::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ProbeBackend, ClearsStoppingAndMarksAGoneBackendStarting) {
  Recorder backend("HTTP/1.0 200 OK\r\n\r\n{}");
  struct Case {
    uint16_t port;
    bool stopping;
    ServiceStatus after;
  };
  for (const auto& c : std::vector<Case>{
           {backend.port, true, ServiceStatus::ready},
           {backend.port, false, ServiceStatus::ready},
           {0, true, ServiceStatus::starting},
           {*bindable(0), true, ServiceStatus::starting},
       }) {
    Service service;
    service.SetStatus(ServiceStatus::ready);
    service.port = c.port;
    service.stopping = c.stopping;
    EXPECT_EQ(probe_backend(service), c.stopping) << c.port;
    EXPECT_FALSE(service.stopping);
    EXPECT_EQ(service.Status(), c.after) << c.port;
  }
}

TEST(WaitServiceReady, AnswersWhenTheStatusTurnsReadyOrTheTimeIsOut) {
  Service service;
  EXPECT_FALSE(wait_service_ready(service, 300ms));
  std::thread later([&] {
    std::this_thread::sleep_for(300ms);
    service.SetStatus(ServiceStatus::ready);
  });
  EXPECT_TRUE(wait_service_ready(service, 20s));
  later.join();
  EXPECT_TRUE(wait_service_ready(service, 0ms));
}

size_t lines(const std::string& path) {
  std::ifstream in(path);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// A supervisor, running for the rest of the process, of a stand-in backend
// that notes each start in `starts` and then runs `rest`.
struct Supervised {
  testdir::TempDir dir;
  ShellFolders folders;
  std::string starts;
  Service* service = new Service;
  std::atomic<int>* startPages = new std::atomic<int>(0);

  Supervised(const std::string& name, const std::string& rest) : dir(name) {
    set_host_folder(dir / "data");
    folders = {dir / "res", *host_folder(), dir / "logs"};
    fs::create_directories(folders.resources);
    starts = dir / "starts";
    std::string program = folders.resources + "/tulvo-backend";
    std::ofstream(program) << "#!/bin/sh\necho start >> " << starts << "\n" << rest;
    ::chmod(program.c_str(), 0755);
    start_supervisor(*service, {folders, "0.1.130"},
                     SupervisorHooks{.pointWindows = [](uint16_t, std::vector<std::string>) {},
                                     .showStartPage = [pages = startPages] { ++*pages; },
                                     .quitting = [] { return false; },
                                     .firstReady = [] {}});
  }
};

// A backend that ends before it is ready, a while after it starts.
TEST(Supervisor, DropsTheRestartsAskedWhileAStartFails) {
  Supervised s("shell-supervisor", "sleep 1.5\nexit 1\n");
  ASSERT_TRUE(waitFor([&] { return lines(s.starts) == 1; }, 10s));
  s.service->SendRestart();
  s.service->SendRestart();
  ASSERT_TRUE(waitFor([&] { return s.service->Status() == ServiceStatus::failed; }, 10s));
  EXPECT_EQ(*s.startPages, 1);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(lines(s.starts), 1u) << "the restarts asked while it started were dropped";
  EXPECT_EQ(s.service->Status(), ServiceStatus::failed);

  // One asked in the failed state starts one attempt.
  s.service->SendRestart();
  ASSERT_TRUE(waitFor([&] { return lines(s.starts) == 2; }, 10s));
  ASSERT_TRUE(waitFor([&] { return *s.startPages == 2; }, 10s));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(lines(s.starts), 2u);
}

// A backend that ends while it starts because it was asked to stop (the
// shell quits, an update installs) has not failed: no start page, no log
// line, and it starts again once the stop is called off.
TEST(Supervisor, ABackendStoppedAsItStartsIsNoFailure) {
  Supervised s("shell-supervisor-stop", "sleep 1\nexit 0\n");
  ASSERT_TRUE(waitFor([&] { return lines(s.starts) == 1; }, 10s));
  s.service->stopping = true;
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(*s.startPages, 0);
  EXPECT_EQ(lines(s.starts), 1u) << "no start while stopping";
  EXPECT_EQ(lines(s.folders.logs + "/service.err.log"), 0u);

  s.service->stopping = false;
  EXPECT_TRUE(waitFor([&] { return lines(s.starts) == 2; }, 10s));
}

}  // namespace
}  // namespace tulvo::shell
