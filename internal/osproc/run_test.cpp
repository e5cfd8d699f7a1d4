/*
 * Runs real programs, mostly small shell scripts, through the public calls and checks the output
 * kept, the error text and whether GaveUp holds. Tests of stopping also measure time: the scripts
 * would sleep far longer than the bound, so a stop that failed to work shows up as a slow run.
 * Tests that leave processes behind look them up by group, using the child's pid as the group id,
 * and end them with endGroup.
 */
#include "internal/osproc/run.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/osproc/procs_test.h"

namespace tulvo::osproc {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

TEST(Run, OutputTakesStandardOutputAndCombinedOutputBoth) {
  // The script switches streams between lines, so the combined result also shows that the order of
  // writing is kept.
  const std::vector<std::string> args = {"-c", "echo out; echo err >&2; echo more"};
  Ran out = Output({}, ProbeTime, "sh", args);
  EXPECT_TRUE(out.status.ok()) << messageOf(out.status);
  EXPECT_EQ(out.output, "out\nmore\n");
  Ran both = CombinedOutput({}, ProbeTime, "sh", args);
  EXPECT_TRUE(both.status.ok()) << messageOf(both.status);
  EXPECT_EQ(both.output, "out\nerr\nmore\n");
}

TEST(Run, AProgramThatFailsOnItsOwnKeepsItsErrorAndOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string output, error;
  };
  // The second script signals its own shell, which takes Wait down its signal branch instead of
  // the exit code one.
  const Case cases[] = {
      {{"-c", "echo partial; exit 3"}, "partial\n", "exit status 3"},
      {{"-c", "echo bye; kill -TERM $$"}, "bye\n", "signal: terminated"},
  };
  for (const Case& c : cases) {
    Ran ran = Output({}, ProbeTime, "sh", c.args);
    EXPECT_EQ(ran.output, c.output) << c.args[1];
    EXPECT_EQ(messageOf(ran.status), c.error);
    EXPECT_FALSE(GaveUp(ran.status));
  }
  // The name is not found in PATH, so Start fails before it forks and its error comes back
  // unchanged.
  Ran missing = Output({}, ProbeTime, "tulvo-no-such-program", {});
  EXPECT_EQ(messageOf(missing.status), "start tulvo-no-such-program: No such file or directory");
  EXPECT_FALSE(GaveUp(missing.status));
}

// A long output reaches the sink in blocks, never whole, and standard
// error arrives apart from it.
TEST(Run, StreamHandsOverBlocksAndKeepsStandardErrorApart) {
  // One million bytes cannot fit in the 65536-byte read buffer, so at least 16 blocks must arrive.
  Command cmd{.program = "sh", .args = {"-c", "head -c 1000000 /dev/zero; echo oops >&2; exit 3"}};
  size_t total = 0, largest = 0;
  std::string err;
  errs::Status st = Stream(
      {}, ProbeTime, cmd,
      [&](std::string_view block) {
        total += block.size();
        largest = std::max(largest, block.size());
      },
      [&](std::string_view block) { err.append(block); });
  EXPECT_EQ(messageOf(st), "exit status 3");
  EXPECT_EQ(total, 1000000u);
  EXPECT_LE(largest, 65536u);
  EXPECT_EQ(err, "oops\n");
}

TEST(Run, StreamJoinsStandardErrorInTheOrderWritten) {
  Command cmd{.program = "sh", .args = {"-c", "echo a; echo b >&2; echo c"}};
  std::string out;
  // Joining needs the null onErr as well as joinErr: a sink for standard error would get a pipe of
  // its own.
  errs::Status st = Stream({}, ProbeTime, cmd, [&](std::string_view b) { out.append(b); }, nullptr,
                           {.joinErr = true});
  EXPECT_TRUE(st.ok()) << messageOf(st);
  EXPECT_EQ(out, "a\nb\nc\n");
}

// Input reaches the child, also one that stops reading early (the call
// must not die of SIGPIPE); output that stops for the quiet time stops the
// child, each block restarting the clock.
TEST(Run, StreamFeedsInputAndStopsAChildThatGoesQuiet) {
  std::string out;
  auto append = [&](std::string_view block) { out.append(block); };
  Command cat{.program = "cat"};
  // cat ends when its input does, so with noLimit this returns only if the sending end is closed
  // after the last byte.
  EXPECT_TRUE(Stream({}, noLimit, cat, append, nullptr, {.input = "fed\n"}).ok());
  EXPECT_EQ(out, "fed\n");

  // 4 MiB is far more than a socket buffer holds by default, so much of it is still unsent when
  // the child stops reading.
  const std::string big(4 << 20, 'x');
  Command early{.program = "sh", .args = {"-c", "head -c 1 >/dev/null; echo done"}};
  out.clear();
  EXPECT_TRUE(Stream({}, ProbeTime, early, append, nullptr, {.input = big}).ok());
  EXPECT_EQ(out, "done\n");

  // b comes at about 0.4 s and restarts the quiet time, so the stop is due near 1.1 s. With exec
  // the sleep takes the shell's place, and stopping the child leaves no process holding the pipe.
  Command quiet{.program = "sh", .args = {"-c", "echo a; sleep 0.4; echo b; exec sleep 5"}};
  out.clear();
  const auto start = std::chrono::steady_clock::now();
  errs::Status st = Stream({}, ProbeTime, quiet, append, nullptr, {.quiet = 700ms});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(out, "a\nb\n");
  EXPECT_EQ(messageOf(st), "sh printed nothing for 0.7s and was stopped");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().reason(), quietReason);
  // Going quiet has an error kind of its own, so callers tell it apart by the reason word and not
  // by GaveUp.
  EXPECT_FALSE(GaveUp(st));
}

TEST(Run, AProgramPastItsLimitIsStoppedWithTheDeadlineMessage) {
  const auto start = std::chrono::steady_clock::now();
  Ran ran = Output({}, 1s, "sleep", {"5"});
  ASSERT_FALSE(ran.status.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_THAT(
      messageOf(ran.status),
      MatchesRegex(
          "sleep gave no answer after 1(\\.[0-9])?s and was stopped: context deadline exceeded"));
  EXPECT_TRUE(GaveUp(ran.status));
  // Also once a caller has wrapped it.
  EXPECT_TRUE(GaveUp(errs::Error("probe", "/media/a.mov", ran.status.error())));

  // What came before the stop is kept; a path names the program by its base.
  Ran partial =
      CombinedOutput({}, 1s, "/bin/sh", {"-c", "echo before; echo warn >&2; exec sleep 5"});
  // Both lines were read before the limit passed, and Run returns the collected output along with
  // the failure.
  EXPECT_EQ(partial.output, "before\nwarn\n");
  EXPECT_THAT(messageOf(partial.status),
              MatchesRegex("sh gave no answer after 1(\\.[0-9])?s and was stopped: .*"));
  EXPECT_TRUE(GaveUp(partial.status));
}

TEST(Run, RunsAtOnceKeepTheirOutputsApart) {
  // Sized before the threads start: each thread writes its own element, and the vector must not
  // move them meanwhile.
  std::vector<Ran> rans(8);
  {
    // The threads join at the end of this block, so the checks below read finished results.
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < rans.size(); ++i)
      threads.emplace_back([&, i] {
        // The first argument after the script becomes $0, so each shell prints its own index. The
        // short sleep makes the runs overlap.
        rans[i] = Output({}, ProbeTime, "sh", {"-c", "echo $0; sleep 0.1", std::to_string(i)});
      });
  }
  for (size_t i = 0; i < rans.size(); ++i) {
    EXPECT_TRUE(rans[i].status.ok()) << messageOf(rans[i].status);
    EXPECT_EQ(rans[i].output, std::to_string(i) + "\n");
  }
}

TEST(Run, AStopFromTheCallerCancels) {
  // The token is shared by both runs below. The first is stopped while it waits in poll, the
  // second finds the stop already asked for.
  std::stop_source stop;
  std::jthread asker([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  Ran ran = Output(stop.get_token(), ProbeTime, "sleep", {"5"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(messageOf(ran.status), "context canceled");
  EXPECT_TRUE(GaveUp(ran.status));

  // Asked before the start: the program never runs.
  Ran never = Output(stop.get_token(), ProbeTime, "sh", {"-c", "echo ran"});
  EXPECT_EQ(never.output, "");
  EXPECT_EQ(messageOf(never.status), "context canceled");
}

TEST(Run, AGrandchildHoldingThePipeCannotHangTheCall) {
  // The shell ends at once, but the background sleep inherited its standard output and keeps the
  // pipe open for 100 s.
  Command cmd{.program = "sh", .args = {"-c", "sleep 100 & echo done"}};
  const auto start = std::chrono::steady_clock::now();
  // Qualified because a plain Run would name the member function of testing::Test here.
  Ran ran = osproc::Run({}, ProbeTime, cmd, Collect::output);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(ran.status.ok()) << messageOf(ran.status);
  EXPECT_EQ(ran.output, "done\n");
  // The lower bound shows that the call did wait for the pipe after the child's end; 100 ms are
  // allowed for timing.
  EXPECT_GE(took, pipesCloseWithin - 100ms);
  EXPECT_LT(took, 10s);
  // The runner stops the child only; the grandchild is the caller's.
  EXPECT_THAT(liveInGroup(cmd.pid), SizeIs(1));
  endGroup(cmd.pid);
}

TEST(Run, EndGroupTakesWhatTheChildLeftRunning) {
  Command cmd{.program = "sh", .args = {"-c", "sleep 100 & echo done"}};
  // The sink must be callable even though its blocks are dropped, since the loop calls it for the
  // line that is printed.
  errs::Status st = Stream({}, ProbeTime, cmd, [](std::string_view) {}, nullptr, {.endGroup = true});
  EXPECT_TRUE(st.ok()) << messageOf(st);
  EXPECT_THAT(leftInGroup(cmd.pid), IsEmpty());
}

TEST(Run, KillTreeStopsTheWholeGroupAtTheLimit) {
  // The run without KillTree is the control: it shows that the sleeps do survive when the group is
  // not stopped.
  for (bool tree : {true, false}) {
    SCOPED_TRACE(tree ? "KillTree" : "child only");
    Command cmd{.program = "sh", .args = {"-c", "sleep 100 & sleep 100"}};
    if (tree) KillTree(cmd);
    Ran ran = osproc::Run({}, 1s, cmd, Collect::output);
    // The elapsed time is left open. Without KillTree the surviving sleep holds the pipe for
    // pipesCloseWithin more, so the message can say about 3s instead of 1s.
    EXPECT_THAT(messageOf(ran.status),
                MatchesRegex("sh gave no answer after .* context deadline exceeded"));
    ASSERT_GT(cmd.pid, 0);
    if (tree) {
      EXPECT_THAT(leftInGroup(cmd.pid), IsEmpty());
    } else {
      // Both sleeps, or one where the shell replaced itself with the last.
      EXPECT_THAT(liveInGroup(cmd.pid), Not(IsEmpty()));
    }
    endGroup(cmd.pid);
  }
}

TEST(Run, StartLowRunsTenStepsNicer) {
  // getpriority may rightly return -1, so errno has to be cleared first to tell that from a
  // failure.
  errno = 0;
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  for (bool low : {false, true}) {
    Command cmd{.program = "/usr/bin/python3", .args = {"-c", "import os; print(os.nice(0))"}};
    if (low) StartLow(cmd);
    Ran ran = osproc::Run({}, ProbeTime, cmd, Collect::output);
    ASSERT_TRUE(ran.status.ok()) << messageOf(ran.status);
    // Nice values end at 19: a test run at 0 expects 10 from the child, one at 12 expects 19 and
    // not 22.
    EXPECT_EQ(ran.output, std::to_string(low ? std::min(ours + 10, 19) : ours) + "\n");
  }
}

TEST(Run, ElapsedTimesToTheNearestTenth) {
  // The pairs sit on the edges of rounding. 40 ms falls to 0 tenths and 50 ms rises to 1; 1h +
  // 2min + 5500ms is 37255 tenths, which split into 1 hour, 2 minutes and 55 tenths.
  const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
      {0s, "0s"},
      {40ms, "0s"},
      {50ms, "0.1s"},
      {1s, "1s"},
      {1049ms, "1s"},
      {45250ms, "45.3s"},
      {59960ms, "1m0s"},
      {2min, "2m0s"},
      {2min + 30ms, "2m0s"},
      {1h, "1h0m0s"},
      {1h + 2min + 5500ms, "1h2m5.5s"},
      {EncodeTime, "4h0m0s"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(elapsedText(d), want) << d.count();
}

}  // namespace
}  // namespace tulvo::osproc
