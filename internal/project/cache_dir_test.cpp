/*
 * Covers the choice of cache folder, the check on stored folders, and the stamp of a file. The
 * folder check runs against a real project tree with links, since part of its answer depends on
 * the disk.
 */
#include "internal/project/cache_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "internal/project/stamp.h"
#include "internal/testdir/testdir.h"

namespace tulvo::project {
namespace {

namespace fs = std::filesystem;

TEST(CacheDir, TheFirstCacheUrlGivesTheFolder) {
  engine::Source src;
  EXPECT_EQ(CacheDir(src), "");
  // The first url contains "cache/" but doesn't start with it, so it is passed over for the
  // second. The fields are then filled from the lowest rank up, each new one taking over from the
  // last.
  src.media = {{.key = "proxy", .url = "/abs/cache/x/proxy.mp4"},
               {.key = "strip", .url = "cache/IMG_1/strip.jpg"}};
  EXPECT_EQ(CacheDir(src), "cache/IMG_1") << "a media url when no poster, audio or wave has one";
  src.wave = "cache/IMG_2/wave.json";
  EXPECT_EQ(CacheDir(src), "cache/IMG_2");
  src.audio = "cache/IMG_3/audio.m4a";
  EXPECT_EQ(CacheDir(src), "cache/IMG_3");
  src.poster = "cache/IMG_4/poster.jpg";
  EXPECT_EQ(CacheDir(src), "cache/IMG_4");
  src.poster = "cache";  // too short to be a cache url
  EXPECT_EQ(CacheDir(src), "cache/IMG_3");
}

TEST(InsideCache, OnlyFoldersStrictlyInsideTheCacheFolder) {
  testdir::TempDir project("tulvo-cache");
  fs::create_directories(project / "cache/IMG_1");
  fs::create_directories(project / "Media");
  // One link leads out of the cache folder and the other stays within it, so following links must
  // refuse the first and accept the second under its target's name.
  fs::create_directory_symlink(project / "Media", project / "cache/out");
  fs::create_directory_symlink(project / "cache/IMG_1", project / "cache/link");

  // Resolved because InsideCache returns a resolved path, which may differ from project.path when
  // the temporary folder lies behind a link.
  const std::string cache = fs::canonical(project / "cache").string();
  struct Case {
    std::string rel, inside;  // inside: the path under the cache folder, or empty for a refusal
  };
  const Case cases[] = {
      {"cache/IMG_1", "IMG_1"},
      {"cache/IMG_9", "IMG_9"},  // not made yet
      {"cache/../cache/IMG_1", "IMG_1"},
      {"cache/link", "IMG_1"},
      {"cache", ""},
      {"cache/", ""},
      {"cache/.", ""},
      {"cache/..", ""},
      {"cache/../Media", ""},
      {"cache/IMG_1/../../Media", ""},
      {"cache/out", ""},  // a link out of the cache folder
      {"cache/out/x", ""},
      {"Media", ""},
      {"../cache/IMG_1", ""},
      {"/tmp/cache/IMG_1", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto got = InsideCache(project.path, c.rel);
    if (c.inside.empty()) {
      ASSERT_FALSE(got.ok()) << c.rel << " gave " << *got;
      EXPECT_EQ(got.error().kind(), errs::Kind::invalid) << c.rel;
    } else {
      ASSERT_TRUE(got.ok()) << c.rel << ": " << got.error().message();
      EXPECT_EQ(*got, cache + "/" + c.inside) << c.rel;
    }
  }
}

TEST(StampOf, SizeAndModificationTime) {
  testdir::TempDir dir("tulvo-stamp");
  const std::string file = dir / "clip.mov";
  std::ofstream(file) << "twelve bytes";
  // UTIME_OMIT leaves the access time alone; the second entry fixes the modification time to the
  // nanosecond.
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // The text is 12 bytes long, followed by the time in nanoseconds: 1700000000 seconds and
  // 123456789.
  EXPECT_EQ(StampOf(file), "12-1700000000123456789");
  // One more byte makes the size 13, so the stamp differs whatever the clock says.
  std::ofstream(file, std::ios::app) << "!";
  EXPECT_NE(StampOf(file), "12-1700000000123456789");
  EXPECT_EQ(StampOf(dir / "gone.mov"), "");
}

}  // namespace
}  // namespace tulvo::project
