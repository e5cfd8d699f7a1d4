/*
 * Checks the folder hash, the key and the frame names against real files in temporary folders.
 * Expected folder hashes are put together by hand from the "path sum" lines, which pins the format
 * as well as the choice of files. Other tests change bytes, sizes and times separately to show
 * when a stored sum is used again.
 */
#include "internal/motion/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"
#include "internal/textfmt/sha1.h"

namespace tulvo::motion {
namespace {

namespace fs = std::filesystem;

// Truncates a file that is already there, so a second call replaces its bytes.
void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A failure is recorded and gives "", so the calling test runs on.
std::string hashOf(const std::string& dir) {
  auto h = Hash(dir);
  EXPECT_TRUE(h) << h.error().message();
  return h ? *h : "";
}

TEST(Hash, WhatEntersIt) {
  testdir::TempDir dir("motion-hash");
  // With no lines to hash, the folder's hash is that of the empty text.
  const std::string empty = textfmt::Sha1Hex("");
  EXPECT_EQ(hashOf(dir.path), empty);
  put(dir / ".git/config", "[core]");
  put(dir / ".DS_Store", "junk");
  EXPECT_EQ(hashOf(dir.path), empty);
  put(dir / "sub/a.js", "let a = 1;");
  // The link adds no line: the expected text names sub/a.js alone.
  fs::create_symlink(dir / "sub/a.js", dir / "link.js");
  EXPECT_EQ(hashOf(dir.path),
            textfmt::Sha1Hex("sub/a.js " + textfmt::Sha1Hex("let a = 1;") + "\n"));
  // Byte order of the paths, not the walk's: "sub/a.js" after "sub-b.js".
  put(dir / "sub-b.js", "b");
  EXPECT_EQ(hashOf(dir.path), textfmt::Sha1Hex("sub-b.js " + textfmt::Sha1Hex("b") + "\nsub/a.js " +
                                               textfmt::Sha1Hex("let a = 1;") + "\n"));
}

TEST(Hash, FollowsBytesNotPlaceOrTimes) {
  testdir::TempDir root("motion-hash");
  put(root / "one/index.html", "<html>1</html>");
  put(root / "one/lib/x.js", "x");
  std::string first = hashOf(root / "one");
  // The copies have new paths, so no stored sum answers for them and their bytes are digested.
  fs::copy(root / "one", root / "two", fs::copy_options::recursive);
  EXPECT_EQ(hashOf(root / "two"), first);

  // Access and modification time in seconds since 1970, far from the time just stored, so the file
  // is read again and must give the same sum.
  struct utimbuf old {
    1000000, 1000000
  };
  ASSERT_EQ(utime((root / "one/index.html").c_str(), &old), 0);
  EXPECT_EQ(hashOf(root / "one"), first);

  // Same size, new bytes, a new time: digested again.
  put(root / "one/index.html", "<html>2</html>");
  EXPECT_NE(hashOf(root / "one"), first);

  auto missing = Hash(root / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), errs::Kind::notFound);
}

TEST(Hash, ReadsAFileAgainOnlyWhenItsSizeOrTimeChanged) {
  testdir::TempDir dir("motion-hash");
  put(dir / "a.js", "one");
  struct stat before {};
  ASSERT_EQ(::stat((dir / "a.js").c_str(), &before), 0);
  std::string first = hashOf(dir.path);
  // New bytes of the same size under the old time: the stamp stands.
  put(dir / "a.js", "two");
  // Both texts have three bytes and the time is put back to the nanosecond, so only the stored sum
  // can explain an equal hash.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.js").c_str(), times, 0), 0);
  EXPECT_EQ(hashOf(dir.path), first);
  // Five bytes instead of three: the size alone already voids the stored sum.
  put(dir / "a.js", "three");
  EXPECT_NE(hashOf(dir.path), first);
}

TEST(Hash, UnreadableFileIsAnError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testdir::TempDir dir("motion-hash");
  put(dir / "a.js", "a");
  // The file can still be listed and examined; opening it is what fails.
  fs::permissions(dir / "a.js", fs::perms::none);
  EXPECT_FALSE(Hash(dir.path));
}

TEST(Key, StableCompactAndShort) {
  // The object's keys are given as b, a to show that their order here does not matter.
  nlohmann::json values = nlohmann::json::array({{{"b", 1.5}, {"a", {1, "x"}}}, "clip", 3});
  // Written once from this form; a change here renames every drawing folder.
  EXPECT_EQ(Key(values), "ac40efd2826ecfe90e7ab067");
  EXPECT_EQ(Key(values).size(), 24u);
  EXPECT_NE(Key(nlohmann::json::array({"clip", 3})), Key(nlohmann::json::array({"clip", 4})));
}

TEST(Frame, SixDigitsAtLeast) {
  EXPECT_EQ(Frame("d", 0), "d/000000.png");
  EXPECT_EQ(Frame("d", 7), "d/000007.png");
  // Six digits are a minimum width: a longer number is not cut.
  EXPECT_EQ(Frame("/x/cache", 1234567), "/x/cache/1234567.png");
}

}  // namespace
}  // namespace tulvo::motion
