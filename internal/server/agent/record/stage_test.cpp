// The stage is the real backend, started as a second process on a copy of
// a real project.
#include "internal/server/agent/record/stage.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two small projects, A and B, in the fixture's temporary folder, with a stage that runs the built
// backend. Left empty, program would make the stage start this test's own executable.
struct Stages : server::testing::HostFixture {
  Stage stage;
  std::string a, b;

  void SetUp() override {
    HostFixture::SetUp();
    h.Node = "node";
    stage.program = TULVO_BACKEND;
    a = tmp / "A";
    b = tmp / "B";
    server::testing::writeProject(a, server::testing::recordOf("pa", "A"));
    server::testing::writeProject(b, server::testing::recordOf("pb", "B"));
  }
  server::Server srv() { return {&h, nullptr}; }
};

// Signal 0 is not delivered and only tests that the process exists, which it does until it has
// been reaped. Polls for up to 200 × 20 ms, 4 seconds.
bool gone(int pid) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST_F(Stages, ReusedForItsProjectAndReplacedWhenFreshForAnotherOrDead) {
  auto first = stage.For(srv(), a, false);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(first->url.starts_with("http://127.0.0.1:"));
  EXPECT_FALSE(first->token.empty());
  // Taken now, for after a replacement Dir and Pid tell of the new stage.
  const std::string dir = stage.Dir();
  EXPECT_TRUE(fs::exists(fs::path(dir) / "A" / "project.tulvo"));
  EXPECT_TRUE(fs::exists(fs::path(dir) / "app" / "host.json"));

  auto again = stage.For(srv(), a, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->url, first->url);
  EXPECT_EQ(again->token, first->token);

  const int pid = stage.Pid();
  auto fresh = stage.For(srv(), a, true);
  ASSERT_TRUE(fresh) << fresh.error().message();
  // Tokens are compared, not addresses: a new stage may get the port the old one gave up.
  EXPECT_NE(fresh->token, first->token);
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(fs::exists(dir));

  const int second = stage.Pid();
  const std::string secondDir = stage.Dir();
  auto other = stage.For(srv(), b, false);
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_TRUE(gone(second));
  EXPECT_FALSE(fs::exists(secondDir));
  EXPECT_TRUE(fs::exists(fs::path(stage.Dir()) / "B" / "project.tulvo"));

  ::kill(stage.Pid(), SIGKILL);
  ASSERT_TRUE(gone(stage.Pid()));
  std::this_thread::sleep_for(100ms);  // its waiter notes the end
  auto revived = stage.For(srv(), b, false);
  ASSERT_TRUE(revived) << revived.error().message();
  EXPECT_NE(revived->token, other->token);
}

TEST_F(Stages, AnIdleStageStopsAndTheNextUseStartsAnother) {
  stage.idleAfter = 300ms;
  auto first = stage.For(srv(), a, false);
  ASSERT_TRUE(first) << first.error().message();
  const int pid = stage.Pid();
  const std::string dir = stage.Dir();
  // Pid waits on the stage's lock, which the idle stop holds to its end.
  for (int i = 0; i < 500 && stage.Pid() != 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(stage.Pid(), 0);
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(fs::exists(dir));
  auto next = stage.For(srv(), a, false);
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_NE(next->token, first->token);
}

TEST_F(Stages, FailuresLeaveNoStageBehind) {
  auto noProject = stage.For(srv(), tmp / "empty", false);
  ASSERT_FALSE(noProject);
  EXPECT_EQ(noProject.error().message(),
            "the project could not be copied for recording: there is no project in " +
                tmp / "empty");

  // A program that talks and never opens the copy.
  const fs::path mute = tmp / "mute.sh";
  // Writes about 2,400 bytes, well over the 400 a message keeps, so the tail has to be cut. With
  // exec the sleep takes over the shell's process id, so ending that one process leaves no sleeper
  // behind.
  std::ofstream(mute) << "#!/bin/sh\nfor i in $(seq 100); do echo \"line $i of what it says\"; done\n"
                         "echo the last words\nexec sleep 60\n";
  ::chmod(mute.c_str(), 0755);
  stage.program = mute.string();
  // Five tries 20 ms apart give up after about 100 ms, where the defaults would take about 10
  // seconds.
  stage.attempts = 5;
  stage.attemptPause = 20ms;
  const fs::path temp = tmp / "temp";
  fs::create_directories(temp);
  // Temporary folders made from here on land in temp, so finding it empty shows that the failed
  // start removed its own.
  testdir::ScopedEnv inTemp("TMPDIR", temp.string());
  auto never = stage.For(srv(), a, false);
  ASSERT_FALSE(never);
  const std::string said = never.error().message();
  EXPECT_TRUE(said.starts_with("the recording stage did not start: …")) << said;
  EXPECT_TRUE(said.ends_with("the last words")) << said;
  // The prefix's size counts "…" as its 3 bytes in UTF-8, so exactly 400 bytes of output follow
  // it.
  EXPECT_EQ(said.size(), std::string("the recording stage did not start: …").size() + 400);
  EXPECT_EQ(stage.Pid(), 0);
  EXPECT_TRUE(fs::is_empty(temp)) << "the stage's folder is left";

  h.Node.clear();
  // The program is still the mute script, so this message also shows that Node is checked before a
  // start is tried.
  auto noNode = stage.For(srv(), a, false);
  ASSERT_FALSE(noNode);
  EXPECT_EQ(noNode.error().message(), "recording needs Node (the editor's -agent-cmd)");
}

}  // namespace
}  // namespace tulvo::record
