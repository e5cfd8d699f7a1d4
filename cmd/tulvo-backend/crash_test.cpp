// A backend that dies of a fatal signal leaves its crash file, and the next
// start reports it once to the telemetry endpoint, a local batch capture
// stand-in.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cmd/tulvo-backend/backend_harness_test.h"
#include "internal/testdir/stand_in.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace tulvo::backend::testing;
using tulvo::testdir::StandIn;

// A file that cannot be opened reads as an empty string, so the check for "" after each later run
// accepts a missing crash file as well as an emptied one.
std::string slurpFile(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Crash, ASegfaultLeavesACrashFileTheNextStartReportsOnce) {
  // Guards reports, which the sink's handler fills and the test body reads at the end.
  std::mutex mu;
  std::vector<json> reports;
  StandIn sink([&](const StandIn::Asked& a, const StandIn::Send& send) {
    if (a.target == "/t/errors") {
      std::lock_guard lock(mu);
      const auto body = json::parse(a.body);
      for (const auto& r : body["reports"]) reports.push_back(r);
    }
    send(StandIn::Reply(200, "{}"));
  });
  Started s;
  s.flags = {"-telemetry-url", sink.URL() + "/t"};
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the first backend starts.
  std::ofstream(s.data / "telemetry.json")
      << R"({"install_id": "0b6c3f0e-8a43-4c1e-9d7e-3f1f4b8f2a10", "crash": true, "usage": false})";
  {
    Running first(s);
    ASSERT_TRUE(fs::exists(s.data / "crash/host.txt"));
    ::kill(first.b.pid, SIGSEGV);
    EXPECT_EQ(first.b.Wait(), -1);
  }
  // Read before the loop, because the next start empties the file.
  const std::string crash = slurpFile(s.data / "crash/host.txt");
  EXPECT_TRUE(crash.starts_with("fatal error: signal SIGSEGV: segmentation violation\n")) << crash;
  EXPECT_NE(crash.find("tulvo-backend"), std::string::npos) << "no backtrace: " << crash;

  // The second run is what proves "once": a repeated report would make the count 2.
  for (int run = 0; run < 2; ++run) {
    fs::remove(s.data / "host.json");
    Running next(s);
    auto flushed = next.Do("POST", "/api/telemetry/flush");
    EXPECT_EQ(flushed.status, 200) << flushed.body;
    EXPECT_EQ(slurpFile(s.data / "crash/host.txt"), "");
    EXPECT_EQ(next.Stop(), 0);
  }
  std::lock_guard lock(mu);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["kind"], "crash");
  EXPECT_EQ(reports[0]["type"], "signal SIGSEGV: segmentation violation");
  EXPECT_EQ(reports[0]["app"]["os"], "linux");
  // The first 40 characters end inside "segmentation", so this compares only the heading, not the
  // backtrace.
  EXPECT_TRUE(reports[0]["stack"].get<std::string>().starts_with(crash.substr(0, 40)));
}

}  // namespace
