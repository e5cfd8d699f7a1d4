/*
 * Exercises shared files on the real shared folder and the sweep on a temporary one. The files
 * from Make carry this process's id, while the sweep cases are plain files whose names are built
 * from the id of a child that has already ended. Two tests put a file of their own at a shared
 * file's path to show that it isn't overwritten or deleted, and remove it themselves.
 */
#include "internal/plughost/shared_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "internal/testdir/testdir.h"

namespace tulvo::plughost {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

TEST(SharedFile, IsNewPrivateAndNamedForItsProcess) {
  errs::Result<SharedFile> first = SharedFile::Make("tulvo-view");
  ASSERT_TRUE(first) << first.error().message();
  errs::Result<SharedFile> second = SharedFile::Make("tulvo-view");
  ASSERT_TRUE(second) << second.error().message();
  const std::string pid = std::to_string(::getpid());
  // The pattern fixes the folder, so the test needs a system with /dev/shm.
  EXPECT_THAT(first->Path(), MatchesRegex("/dev/shm/tulvo-view-" + pid + "-[0-9]+\\.shm"));
  EXPECT_NE(first->Path(), second->Path());
  struct stat st {};
  ASSERT_EQ(::stat(first->Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*first->Size(), 0u);

  // Copied first, because the move below empties the path in first.
  const std::string path = first->Path();
  { SharedFile gone = std::move(*first); }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(second->Path()));
}

// A name an earlier process of the same id left is passed over.
TEST(SharedFile, TakesTheNextNumberPastAFileThatIsThere) {
  errs::Result<SharedFile> first = SharedFile::Make("tulvo-gpu");
  ASSERT_TRUE(first);
  // Splits the path after its last dash; stoi then reads the number and stops at ".shm".
  const std::string prefix = first->Path().substr(0, first->Path().rfind('-') + 1);
  const int number = std::stoi(first->Path().substr(prefix.size()));
  const std::string next = prefix + std::to_string(number + 1) + ".shm";
  std::ofstream(next) << "left";
  errs::Result<SharedFile> second = SharedFile::Make("tulvo-gpu");
  ASSERT_TRUE(second) << second.error().message();
  // The name with number + 1 is taken, so Make meets EEXIST once and goes on to number + 2.
  EXPECT_EQ(second->Path(), prefix + std::to_string(number + 2) + ".shm");
  std::ifstream left(next);
  std::string text;
  left >> text;
  EXPECT_EQ(text, "left");
  fs::remove(next);
}

TEST(SharedFile, GrowsNeverShrinksAndReadsWhatWasWritten) {
  errs::Result<SharedFile> shm = SharedFile::Make("tulvo-ofx");
  ASSERT_TRUE(shm);
  ASSERT_TRUE(shm->Grow(64));
  const std::byte bytes[] = {std::byte{1}, std::byte{2}};
  ASSERT_TRUE(shm->WriteAt(62, bytes));
  ASSERT_TRUE(shm->Grow(10));
  EXPECT_EQ(*shm->Size(), 64u);
  ASSERT_TRUE(shm->Grow(128));
  EXPECT_EQ(*shm->Size(), 128u);

  std::vector<std::byte> got(4, std::byte{0xff});
  ASSERT_TRUE(shm->ReadAt(61, got));
  // Byte 61 is zero from the first growth, 62 and 63 were written, and 64 is zero from the second
  // growth.
  EXPECT_EQ(got, (std::vector<std::byte>{std::byte{0}, std::byte{1}, std::byte{2}, std::byte{0}}));
  // Bytes 126 and 127 can be read, but four were asked for, so the read fails at 128.
  errs::Status past = shm->ReadAt(126, got);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message(), "read " + shm->Path() + ": the file ends at 128");
}

TEST(SharedFile, CleanupDeletesEveryFileMade) {
  errs::Result<SharedFile> gpu = SharedFile::Make("tulvo-gpu");
  errs::Result<SharedFile> view = SharedFile::Make("tulvo-view");
  ASSERT_TRUE(gpu && view);
  Cleanup();
  EXPECT_FALSE(fs::exists(gpu->Path()));
  EXPECT_FALSE(fs::exists(view->Path()));
  // A file of the same name made after is not the closed object's to delete.
  const std::string path = gpu->Path();
  // Cleanup took the path out of the registry, so the destructor below must leave this new file
  // alone.
  std::ofstream(path) << "new";
  { SharedFile gone = std::move(*gpu); }
  EXPECT_TRUE(fs::exists(path));
  fs::remove(path);
}

// The id of a process that has ended.
pid_t endedPid() {
  // The child leaves by _exit, which skips the exit handlers and stream buffers copied from the
  // test. Waiting for it matters: an ended child not yet waited for still answers kill and would
  // look alive.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(Sweep, DeletesOnlyTheFilesOfEndedProcesses) {
  testdir::TempDir dir("plughost-sweep");
  const std::string own = std::to_string(::getpid());
  const std::string ended = std::to_string(endedPid());
  struct Case {
    std::string name;
    bool kept;
  };
  // The kept names each fail one condition: "12ab" isn't wholly digits, "--0" has no digits before
  // its dash, the twenty nines overflow, ".part" breaks the suffix, and "tulvo-other-" isn't a
  // known prefix.
  const std::vector<Case> cases = {
      {"tulvo-gpu-" + ended + "-0.shm", false},
      {"tulvo-ofx-" + ended + "-3.shm", false},
      {"tulvo-vst-" + ended + "-1.shm", false},
      {"tulvo-view-" + ended + "-2.shm", false},
      {"tulvo-gpu-" + own + "-0.shm", true},
      {"tulvo-vst-1-0.shm", true},  // init runs (as another user: EPERM)
      {"tulvo-gpu-12ab-0.shm", true},
      {"tulvo-gpu-" + ended + ".shm", true},  // no "-" after the id
      {"tulvo-gpu--0.shm", true},
      {"tulvo-gpu-99999999999999999999-0.shm", true},
      {"tulvo-gpu-" + ended + "-0.shm.part", true},
      {"tulvo-other-" + ended + "-0.shm", true},
  };
  for (const Case& c : cases) std::ofstream(dir / c.name) << "x";
  sweepFolder(dir.path);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
}

TEST(Sweep, AliveTellsRunningFromEnded) {
  EXPECT_TRUE(Alive(::getpid()));
  EXPECT_TRUE(Alive(1));
  EXPECT_FALSE(Alive(endedPid()));
}

}  // namespace
}  // namespace tulvo::plughost
