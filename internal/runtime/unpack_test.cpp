#include "internal/runtime/unpack.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "internal/testdir/archive.h"
#include "internal/testdir/testdir.h"

namespace tulvo::runtime {
namespace {

namespace fs = std::filesystem;
using testdir::ArchiveEntry;

TEST(Inside, PlacesEntriesBelowTheFolderOrRefusesThem) {
  struct Case {
    std::string name, place, refused;
  } cases[] = {
      {"bin/tool", "bin/tool", ""},
      {"bin\\tool", "bin/tool", ""},
      {"./", "", ""},
      {"a/./b//c/../d", "a/b/d", ""},
      {"../x", "", "../x would land outside its folder"},
      {"a/../../x", "", "a/../../x would land outside its folder"},
      {"/etc/passwd", "", "/etc/passwd would land outside its folder"},
  };
  for (const auto& c : cases) {
    auto got = inside(c.name);
    if (c.refused.empty()) {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, c.place) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), c.refused);
    }
  }
}

mode_t modeOf(const std::string& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(Unpack, TarKeepsFilesLinksAndOwnerBits) {
  testdir::TempDir t;
  for (const char* format : {"tar.gz", "tar.xz"}) {
    const std::string archive = t / (std::string("p.") + format), to = t / format;
    testdir::MakeArchive(archive, format,
                         {{.name = "bin/secret", .content = "s", .mode = 0600},
                          {.name = "bin/tool", .content = "#!/bin/sh\n", .mode = 0700},
                          {.name = "b", .content = "b"},
                          {.name = "lib/a", .link = "../b"},
                          {.name = "dev", .dir = true}});
    ASSERT_TRUE(Unpack(archive, std::string("p.") + format, to)) << format;
    EXPECT_EQ(modeOf(to + "/bin/tool"), 0744u);
    EXPECT_EQ(modeOf(to + "/bin/secret"), 0644u);
    EXPECT_EQ(fs::read_symlink(to + "/lib/a"), "../b");
    EXPECT_TRUE(fs::is_directory(to + "/dev"));
  }
}

TEST(Unpack, NothingLandsOutsideTheFolder) {
  struct Case {
    const char* what;
    std::string format;
    std::vector<ArchiveEntry> entries;
    std::string refused;
  } cases[] = {
      {"a link out", "tar.gz", {{.name = "lib/a", .link = "../../b"}}, "lib/a links outside its folder"},
      {"an absolute link", "tar.gz", {{.name = "a", .link = "/etc"}}, "a links outside its folder"},
      {"a file above", "tar.gz", {{.name = "../x", .content = "x"}}, "../x would land outside its folder"},
      {"a zip file above", "zip", {{.name = "../x", .content = "x"}}, "../x would land outside its folder"},
      // Each link alone stays inside; through both, y is the folder's parent.
      {"a file through a chain",
       "tar.gz",
       {{.name = "x", .link = "."}, {.name = "y", .link = "x/.."}, {.name = "y/escaped", .content = "x"}},
       "y/escaped would land outside its folder"},
      {"a chain left behind",
       "tar.gz",
       {{.name = "y", .link = "x/.."}, {.name = "x", .link = "."}},
       "y links outside its folder"},
  };
  for (const auto& c : cases) {
    testdir::TempDir t;
    const std::string archive = t / ("a." + c.format), to = t / "in/out";
    fs::create_directories(to);
    testdir::MakeArchive(archive, c.format, c.entries);
    auto st = Unpack(archive, "a." + c.format, to);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().message(), c.refused) << c.what;
    EXPECT_FALSE(fs::exists(t / "in/escaped")) << c.what;
  }
}

TEST(Unpack, ZipSkipsLinksAndUnpacksFiles) {
  testdir::TempDir t;
  testdir::MakeArchive(t / "a.zip", "zip",
                       {{.name = "bin\\tool", .content = "t", .mode = 0755}, {.name = "l", .link = "/etc"}});
  ASSERT_TRUE(Unzip(t / "a.zip", t / "to"));
  EXPECT_EQ(modeOf(t / "to/bin/tool"), 0755u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "to/l")));
}

TEST(Unpack, ADamagedArchiveSaysSoAndKeepsNoSystemCode) {
  testdir::TempDir t;
  {
    std::ofstream(t / "a.tar.gz") << "not an archive";
  }
  auto st = Unpack(t / "a.tar.gz", "a.tar.gz", t / "to");
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().code());
}

}  // namespace
}  // namespace tulvo::runtime
