/*
 * Puts real child processes and real files through the helpers and checks the kinds, words and
 * names they give back. The steps abort, exit and hang, which would end or block the test program
 * itself if they ran outside a fork. Elapsed time is bounded as well, so a limit or a kill without
 * effect fails the test.
 */
#include "internal/helperside/helperside.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace tulvo::helperside {
namespace {

using namespace std::chrono_literals;

TEST(InChild, TellsHowTheStepEnded) {
  const struct {
    const char* name;
    std::function<void()> step;
    std::string why;
  } cases[] = {
      {"ran", [] {}, ""},
      {"aborted", [] { std::abort(); }, "it crashed while it was scanned (Aborted)"},
      {"exited", [] { ::_exit(3); }, "it ended the host while it was scanned (exit status 3)"},
      {"hung",
       [] {
         for (;;) ::pause();
       },
       "its scan gave no answer within 1 s"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // The message rounds the limit up to whole seconds, so 300 ms reads as 1 s.
    EXPECT_EQ(Why(InChild(c.step, 300ms), 300ms), c.why) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.name;
  }
}

TEST(InChild, EndsWhatTheStepLeftRunning) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const Outcome got = InChild(
      [&] {
        // The step returns at once, while this grandchild stays in the group with a copy of the
        // write end. If the group weren't killed, the read below would block until the 300 s sleep
        // ended.
        if (::fork() == 0) {
          ::close(pipe[0]);
          ::sleep(300);
          ::_exit(0);
        }
      },
      5s);
  EXPECT_EQ(got.kind, Outcome::ran);
  // The sleeper held the write end: the read sees its end once it is killed.
  ::close(pipe[1]);
  char byte;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(::read(pipe[0], &byte, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ::close(pipe[0]);
}

TEST(Files, OnlyRegularFilesAreLoadedAndBundlesGiveTheirNames) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("helperside-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "fifo.so").c_str(), 0600), 0);
  std::fclose(std::fopen((dir / "lib.so").c_str(), "w"));
  EXPECT_EQ(NotAFile(dir / "lib.so"), "");
  EXPECT_EQ(NotAFile(dir / "fifo.so"), "its library isn't a regular file");
  EXPECT_EQ(NotAFile(dir), "its library isn't a regular file");
  EXPECT_EQ(NotAFile(dir / "gone.so"), "its library is missing");
  fs::remove_all(dir);

  EXPECT_EQ(BundleName("/p/x.ofx.bundle/Contents/Linux-x86-64/x.ofx", ".ofx.bundle"),
            "x.ofx.bundle");
  // No slash follows the ending, so the library's own file name is the answer.
  EXPECT_EQ(BundleName("/p/X.vst3", ".vst3"), "X.vst3");
  EXPECT_EQ(BundleName("/p/lone.ofx", ".ofx.bundle"), "lone.ofx");
}

}  // namespace
}  // namespace tulvo::helperside
