/*
 * Starts real programs and checks what they see and what becomes of them. Short runs go through
 * Run, which collects their output; detached programs are followed through their log, and orphaned
 * ones through /proc. The lifetime tests fork a process to play the backend, because the test
 * process itself has to live on to see what happens to the child.
 */
#include "internal/osproc/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/osproc/procs_test.h"
#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace tulvo::osproc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandTest : public ::testing::Test {
 protected:
  testdir::TempDir tmp_{"osproc"};

  fs::path dir_ = tmp_.path;
};

TEST_F(CommandTest, StartRunsInTheFolderWithNothingButItsOwnDescriptors) {
  // Opened without close-on-exec, as a careless library might.
  const int stray = ::open(dir_.c_str(), O_RDONLY);
  ASSERT_GE(stray, 3);
  // The shell expands $$ to its own process id, so the script looks for the stray descriptor's
  // number among the child's descriptors.
  Command cmd{.program = "sh",
              .args = {"-c", fmt::format("pwd; [ -e /proc/$$/fd/{} ] && echo leaked || echo closed",
                                         stray)},
              .dir = dir_.string()};
  Ran ran = osproc::Run({}, ProbeTime, cmd, Collect::combined);
  ::close(stray);
  EXPECT_TRUE(ran.status.ok()) << messageOf(ran.status);
  // The temporary folder may be reached through a symbolic link, which pwd may print resolved.
  EXPECT_EQ(ran.output, fs::canonical(dir_).string() + "\nclosed\n");
}

TEST_F(CommandTest, StartReportsWhatKeptTheChildFromRunning) {
  const fs::path plain = dir_ / "not-a-program";
  std::ofstream(plain) << "data";
  struct Case {
    Command cmd;
    std::string error;
  };
  // The messages tell the failing step apart: a bad folder is reported as chdir with the folder, a
  // bad program as start with the program. The plain file exists but has no execute permission.
  Case cases[] = {
      {{.program = "sh", .dir = (dir_ / "missing").string()},
       "chdir " + (dir_ / "missing").string() + ": No such file or directory"},
      {{.program = plain.string()}, "start " + plain.string() + ": Permission denied"},
      {{.program = "tulvo-no-such-program"},
       "start tulvo-no-such-program: No such file or directory"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(messageOf(Start(c.cmd)), c.error);
    EXPECT_EQ(c.cmd.pid, 0);
  }
}

TEST_F(CommandTest, LimitsHoldInTheChildAndWhatItStarts) {
  Command cmd{.program = "sh",
              .args = {"-c", "ulimit -v; ulimit -t; sh -c 'ulimit -v'"},
              .settings = {.memory = 512ull << 20, .cpuSeconds = 7}};
  Ran ran = osproc::Run({}, ProbeTime, cmd, Collect::combined);
  EXPECT_TRUE(ran.status.ok()) << messageOf(ran.status);
  // ulimit -v prints KiB: 512 MiB is 524288. The third line comes from the inner shell and shows
  // that the limit is inherited.
  EXPECT_EQ(ran.output, "524288\n7\n524288\n");
}

TEST_F(CommandTest, DetachAppendsOutputToTheLogAndLeavesTheBackend) {
  const fs::path log = dir_ / "host.log";
  // A new session and a parent other than this process.
  const std::string script = fmt::format(
      "import os, sys; print(os.getsid(0) != {}, os.getppid() != {}); print('to stderr', "
      "file=sys.stderr)",
      ::getsid(0), ::getpid());
  // The second run must find the first one's lines still in the log, which shows appending rather
  // than truncating.
  for (int run = 1; run <= 2; ++run) {
    Command cmd{.program = "/usr/bin/python3", .args = {"-c", script}};
    StartLow(cmd);
    Detach(cmd, log.string());
    EXPECT_FALSE(cmd.settings.low) << "Detach gives fresh settings";
    ASSERT_TRUE(Start(cmd).ok());
    EXPECT_EQ(cmd.pid, 0);
    // The detached program is no child: wait for its lines to land.
    const std::string want =
        std::string(run == 1 ? "" : "True True\nto stderr\n") + "True True\nto stderr\n";
    auto until = std::chrono::steady_clock::now() + 10s;
    // Ends at the first match or after 10 s; the comparison below then reports what the log holds.
    while (contents(log) != want && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(contents(log), want);
  }
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A stand-in backend in a process of its own starts a child and ends; the
// child's pid.
pid_t childOfAGoneBackend(bool outlive) {
  int report[2];
  if (::pipe(report) != 0) return 0;
  pid_t backend = ::fork();
  if (backend < 0) return 0;
  if (backend == 0) {
    Command cmd{.program = "sleep", .args = {"100"}};
    cmd.settings.outlive = outlive;
    // A failed start is sent as 0, which the callers' ASSERT_GT catches.
    pid_t child = Start(cmd).ok() ? cmd.pid : 0;
    (void)!::write(report[1], &child, sizeof child);
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t child = 0;
  // The write end is closed above, so a backend that dies without writing leads to end of file
  // here, not to an endless wait.
  if (::read(report[0], &child, sizeof child) != static_cast<ssize_t>(sizeof child)) child = 0;
  ::close(report[0]);
  ::waitpid(backend, nullptr, 0);
  // The backend has been waited for, so it is gone by now.
  return child;
}

bool sleeping(pid_t child) {
  std::ifstream in(fmt::format("/proc/{}/stat", child));
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The state letter comes two characters after the ")" that closes the program name; searching
  // from the end copes with a ")" in the name. A process that is gone leaves the text empty, a
  // zombie (Z) counts as ended, and the name check rules out another program that was given the
  // same id.
  size_t close = stat.rfind(')');
  return close != std::string::npos && stat[close + 2] != 'Z' &&
         stat.find("(sleep)") != std::string::npos;
}

TEST_F(CommandTest, AChildEndsWithTheBackend) {
  pid_t child = childOfAGoneBackend(false);
  ASSERT_GT(child, 0);
  auto until = std::chrono::steady_clock::now() + 5s;
  // The kill may land shortly after the backend has gone, hence the polling.
  while (sleeping(child) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sleeping(child));
}

TEST_F(CommandTest, AChildThatMayOutliveItKeepsRunning) {
  pid_t child = childOfAGoneBackend(true);
  ASSERT_GT(child, 0);
  // Leaves time for a kill to show, if there were one.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(sleeping(child));
  ::killpg(child, SIGKILL);
}

}  // namespace
}  // namespace tulvo::osproc
