// A host with the real project services, a project opened in temp space,
// and FFmpeg that can be held back so that imports wait their turn.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/projects/imports.h"
#include "internal/server/services.h"

namespace tulvo::projects::testing {

// The runtime parts: FFmpeg is ready unless held.
class HeldTools : public server::Manager {
 public:
  std::atomic<bool> held{false};
  bool Ready(std::string_view part) override { return part != "ffmpeg" || !held; }
  void Get(const std::vector<std::string>&) override {}
  std::vector<nlohmann::json> Status() override { return {}; }
  errs::Status Remove(std::string_view) override { return {}; }
  std::string Bin(std::string_view, std::string_view) override { return ""; }
};

struct ImportsFixture : server::testing::HostFixture {
  std::shared_ptr<HeldTools> tools = std::make_shared<HeldTools>();
  std::shared_ptr<server::Proj> p;

  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    h.Rt = tools;
    HostFixture::SetUp();
    p = open("proj", "p1", "Imports");
  }
  void TearDown() override {
    tools->held = false;
    p.reset();
    HostFixture::TearDown();
  }

  Imports& q() { return ImportsOf(p->View); }
  std::string dir() const { return p->Where; }

  // A file with the bytes, its folders made.
  std::string file(const std::string& rel, const std::string& bytes = "x") {
    std::string path = tmp / rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Waits until the test holds, looking every 20 ms up to the time.
  static bool until(const std::function<bool()>& test,
                    std::chrono::milliseconds within = std::chrono::seconds(60)) {
    for (auto by = std::chrono::steady_clock::now() + within; !test();) {
      if (std::chrono::steady_clock::now() > by) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits until the test holds for the queue's list, up to the time.
  bool waitFor(const std::function<bool(const std::vector<Import>&)>& test,
               std::chrono::milliseconds within = std::chrono::seconds(60)) {
    auto by = std::chrono::steady_clock::now() + within;
    for (;;) {
      auto next = q().Moved.Next();
      if (test(q().All())) return true;
      auto left = by - std::chrono::steady_clock::now();
      if (left <= left.zero()) return false;
      server::Until(next, std::min<std::chrono::steady_clock::duration>(
                              left, std::chrono::milliseconds(200)));
    }
  }
};

// The same with the project's routes served on a loopback port.
struct ServedImports : ImportsFixture {
  std::unique_ptr<server::testing::Served> served;
  void SetUp() override {
    ImportsFixture::SetUp();
    served = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    served.reset();
    ImportsFixture::TearDown();
  }
};

// The pids of this process's children that run the program.
inline std::vector<int> children(std::string_view program) {
  std::vector<int> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid() && comm == program && state != "Z") out.push_back(std::stoi(name));
  }
  return out;
}

// Runs ffmpeg with the arguments in the folder; whether it made the file.
inline bool ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -v error -y -nostdin " + args + " </dev/null").c_str()) == 0;
}

}  // namespace tulvo::projects::testing
