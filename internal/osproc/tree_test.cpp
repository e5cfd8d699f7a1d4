#include "internal/osproc/tree.h"

#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/osproc/procs_test.h"

namespace tulvo::osproc {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

TEST(Tree, KillStopsTheChildAndWhatItStarted) {
  for (bool started : {true, false}) {
    SCOPED_TRACE(started ? "group kept" : "no group kept");
    Command cmd{.program = "sh", .args = {"-c", "sleep 100 & sleep 100 & wait"}};
    Tree tree = NewTree(cmd);
    ASSERT_TRUE(Start(cmd).ok());
    if (started) tree.Started();
    // Let the shell start both.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (liveInGroup(cmd.pid).size() < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Two threads at once, as a cancellation and a stop might.
    std::thread other([&] { tree.Kill(); });
    tree.Kill();
    other.join();
    EXPECT_EQ(messageOf(Wait(cmd)), "signal: killed");
    // Without the group only the child itself is stopped.
    if (started) {
      EXPECT_THAT(leftInGroup(cmd.pid), IsEmpty());
    } else {
      EXPECT_THAT(liveInGroup(cmd.pid), SizeIs(2));
    }
    endGroup(cmd.pid);
    // Once killed, a tree does nothing more, also after the wait.
    tree.Kill();
  }
}

TEST(Tree, NothingToDoForACommandThatNeverStarted) {
  Command cmd{.program = "sleep", .args = {"100"}};
  Tree tree = NewTree(cmd);
  tree.Started();
  tree.Kill();
  EXPECT_EQ(cmd.pid, 0);
  // The tree still works for the command once it runs.
  ASSERT_TRUE(Start(cmd).ok());
  tree.Started();
  tree.Kill();
  EXPECT_EQ(messageOf(Wait(cmd)), "signal: killed");
}

}  // namespace
}  // namespace tulvo::osproc
