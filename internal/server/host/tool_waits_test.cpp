/*
 * Exercises the waits for a runtime part and the choice of Python interpreter against Slow, a
 * manager whose readiness is a flag. The first test walks through no manager, a ready part, a
 * passed deadline, a part that turns ready midway and a stop. The second goes down PythonBin's
 * fallbacks, with PATH pointing at a temporary directory.
 */
#include "internal/server/host/tool_waits.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "internal/testdir/testdir.h"

namespace tulvo::server {
namespace {

using namespace std::chrono_literals;

// A runtime manager whose parts become ready when the test says so.
class Slow : public Manager {
 public:
  // Atomic because the fetch thread sets it while the waiting thread polls Ready.
  std::atomic<bool> ready{false};
  std::vector<std::string> asked;
  std::string bin;
  bool Ready(std::string_view name) override { return name == "unlisted" || ready; }
  void Get(const std::vector<std::string>& c) override {
    asked.insert(asked.end(), c.begin(), c.end());
  }
  std::vector<nlohmann::json> Status() override { return {}; }
  errs::Status Remove(std::string_view) override { return {}; }
  std::string Bin(std::string_view, std::string_view) override { return bin; }
};

TEST(ToolWaits, WithoutAManagerNothingWaitsAndAPartIsAskedForThenAwaited) {
  Host h;
  Proj p;
  Server s{&h, &p};
  // With 0ms the deadline has passed at the first check, so success shows that the loop was never
  // entered.
  EXPECT_TRUE(WaitTool(s, "ffmpeg", 0ms)) << "no manager: the machine's own program";

  auto rt = std::make_shared<Slow>();
  h.Rt = rt;
  EXPECT_TRUE(WaitTool(s, "unlisted", 0ms));
  EXPECT_TRUE(rt->asked.empty()) << "a ready part is not fetched again";

  // Longer than the 100ms between looks, so the wait sleeps about 100ms, looks again, then sleeps
  // only the 50ms left.
  auto late = WaitTool(s, "ffmpeg", 150ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "context deadline exceeded");
  EXPECT_EQ(late.error().kind(), errs::Kind::deadline);
  // One entry despite several looks: the part is asked for once, before the loop.
  EXPECT_EQ(rt->asked, std::vector<std::string>{"ffmpeg"});

  std::thread fetch([&] {
    std::this_thread::sleep_for(50ms);
    rt->ready = true;
  });
  EXPECT_TRUE(WaitTool(s, "ffmpeg", 10s));
  fetch.join();

  rt->ready = false;
  std::stop_source stop;
  // Requested before the call, so the first pass of the loop returns; EnsureTool has no deadline
  // that would end it otherwise.
  stop.request_stop();
  auto cut = EnsureTool(s, stop.get_token(), "node");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(), "context canceled");
  EXPECT_EQ(cut.error().kind(), errs::Kind::cancelled);
}

TEST(ToolWaits, PythonIsTheAbsoluteSettingThenTheReadyPartThenThePath) {
  testdir::TempDir tmp("python-bin");
  std::string fake = tmp / "python-fake";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // mode is changed.
  std::ofstream(fake) << "#!/bin/sh\n";
  ::chmod(fake.c_str(), 0755);
  const char* old = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string keep = old ? old : "";
  ::setenv("PATH", tmp.path.c_str(), 1);

  Host h;
  Proj p;
  Server s{&h, &p};
  h.Python = "/opt/py/bin/python3";
  EXPECT_EQ(PythonBin(s), "/opt/py/bin/python3");
  h.Python = "python-fake";
  EXPECT_EQ(PythonBin(s), fake);
  auto rt = std::make_shared<Slow>();
  rt->bin = "/runtime/python/bin/python";
  h.Rt = rt;
  EXPECT_EQ(PythonBin(s), fake) << "a part not ready yet is not used";
  rt->ready = true;
  EXPECT_EQ(PythonBin(s), "/runtime/python/bin/python");
  h.Rt = nullptr;
  h.Python = "python-missing";
  EXPECT_EQ(PythonBin(s), "python-missing");
  ::setenv("PATH", keep.c_str(), 1);
}

}  // namespace
}  // namespace tulvo::server
