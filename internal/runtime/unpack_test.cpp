/*
 * Tests name cleaning, escaping and unpacking against small archives built on the spot in
 * temporary folders. The table tests compare exact messages, so a change of wording in unpack.cpp
 * needs the tables changed as well. The refusal and cap tests also look at the Refusal and at what
 * is left on disk; the others check modes, links, skipped entries and the error of a damaged
 * archive.
 */
#include "internal/runtime/unpack.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/testdir/archive.h"
#include "internal/testdir/testdir.h"

namespace tulvo::runtime {
namespace {

namespace fs = std::filesystem;
using testdir::ArchiveEntry;

TEST(Inside, PlacesEntriesBelowTheFolderOrRefusesThem) {
  // An empty refused marks a case that must pass. "./" passes with an empty place, which Run then
  // skips.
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
    // 0700 & 0755 is 0700, and | 0644 makes it 0744; in the same way 0600 becomes 0644.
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
    std::string refused, entry;
  } cases[] = {
      {"a link out", "tar.gz", {{.name = "lib/a", .link = "../../b"}}, "lib/a links outside its folder", "lib/a"},
      {"an absolute link", "tar.gz", {{.name = "a", .link = "/etc"}}, "a links outside its folder", "a"},
      {"a file above", "tar.gz", {{.name = "../x", .content = "x"}}, "../x would land outside its folder", "../x"},
      {"an absolute file", "tar.gz", {{.name = "/tmp/x", .content = "x"}}, "/tmp/x would land outside its folder",
       "/tmp/x"},
      {"a zip file above", "zip", {{.name = "../x", .content = "x"}}, "../x would land outside its folder", "../x"},
      // Each link alone stays inside; through both, y is the folder's parent.
      {"a file through a chain",
       "tar.gz",
       {{.name = "x", .link = "."}, {.name = "y", .link = "x/.."}, {.name = "y/escaped", .content = "x"}},
       "y/escaped would land outside its folder", "y/escaped"},
      {"a chain left behind",
       "tar.gz",
       {{.name = "y", .link = "x/.."}, {.name = "x", .link = "."}},
       "y links outside its folder", "y"},
      {"a pipe", "tar", {{.name = "bin/p", .type = AE_IFIFO}}, "bin/p is a device, pipe or socket", "bin/p"},
      {"a device", "tar.gz", {{.name = "d", .type = AE_IFCHR}}, "d is a device, pipe or socket", "d"},
      {"a name that would rewrite the log", "tar.gz", {{.name = "../a\nrm\x1b[2J", .content = "x"}},
       "../a\\x0arm\\x1b[2J would land outside its folder", "../a\\x0arm\\x1b[2J"},
  };
  for (const auto& c : cases) {
    testdir::TempDir t;
    // The folder sits two levels down, so what climbs one level lands in "in", still within the
    // TempDir.
    const std::string archive = t / ("a." + c.format), to = t / "in/out";
    fs::create_directories(to);
    testdir::MakeArchive(archive, c.format, c.entries);
    // Made anew for each case, so a kind left by an earlier one cannot pass for this one's.
    Refusal why;
    auto st = Unpack(archive, "a." + c.format, to, {}, &why);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().message(), c.refused) << c.what;
    EXPECT_EQ(why.kind, Refusal::Kind::unsafe) << c.what;
    EXPECT_EQ(why.entry, c.entry) << c.what;
    // In the case of a file through a chain, y leads through x/.. to "in", so a file written
    // through it would appear here.
    EXPECT_FALSE(fs::exists(t / "in/escaped")) << c.what;
  }
}

TEST(Unpack, CapsStopABombAndAFlood) {
  testdir::TempDir t;
  // 8 MiB of zeros pack to less than 1 MiB, which the ASSERT_LT below confirms, so the size of the
  // archive gives no hint of what it unpacks to.
  const std::string zeros(8 << 20, '\0');
  std::vector<ArchiveEntry> many;
  for (int i = 0; i < 50; ++i) many.push_back({.name = fmt::format("f{}", i), .content = "x"});
  struct Case {
    const char* what;
    std::string format;
    std::vector<ArchiveEntry> entries;
    Caps caps;
    std::string refused;
  } cases[] = {
      {"one file past the bytes", "tar.gz", {{.name = "z", .content = zeros}}, {.bytes = 1 << 20},
       "unpacks to more than 1048576 bytes"},
      {"files past the bytes together", "zip",
       {{.name = "a", .content = zeros.substr(0, 3 << 20)}, {.name = "b", .content = zeros.substr(0, 3 << 20)}},
       {.bytes = 4 << 20}, "unpacks to more than 4194304 bytes"},
      {"entries past the count", "tar.xz", many, {.entries = 10}, "holds more than 10 entries"},
  };
  // The first case stops at the size in its header, 8 MiB against 1 MiB. In the second, a fits
  // with 3 MiB and b would bring 6 MiB against 4. The third stops at the 11th entry, f10.
  for (const auto& c : cases) {
    const std::string archive = t / ("bomb." + c.format), to = t / "out";
    testdir::MakeArchive(archive, c.format, c.entries);
    ASSERT_LT(fs::file_size(archive), size_t(1 << 20)) << c.what;
    Refusal why;
    auto st = Unpack(archive, archive, to, c.caps, &why);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().message(), archive + " " + c.refused) << c.what;
    EXPECT_EQ(why.kind, Refusal::Kind::tooBig) << c.what;
    uint64_t held = 0, files = 0;
    // Run makes the folder before it reads the archive, so there is one to walk even when nothing
    // was written. The entries lie flat in it, so file_size meets files only.
    for (const auto& e : fs::recursive_directory_iterator(to)) held += e.file_size(), ++files;
    EXPECT_LE(held, c.caps.bytes ? c.caps.bytes : ~uint64_t(0)) << c.what;
    EXPECT_LE(files, c.caps.entries ? c.caps.entries : ~uint64_t(0)) << c.what;
    // The cases share this folder; files left in it would count toward the next case.
    fs::remove_all(to);
  }
  // At the caps exactly it unpacks.
  testdir::MakeArchive(t / "full.tar.gz", "tar.gz", {{.name = "z", .content = zeros}});
  // The caps are compared with >, so 8 MiB against 8 MiB and one entry against one both pass.
  EXPECT_TRUE(Unpack(t / "full.tar.gz", "full.tar.gz", t / "full", {.bytes = 8 << 20, .entries = 1}));
}

TEST(Shown, EscapesWhatWouldMisleadAReader) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"bin/ffmpeg", "bin/ffmpeg"},
      {"caf\xc3\xa9/\xe6\x97\xa5", "caf\xc3\xa9/\xe6\x97\xa5"},  // UTF-8 stays
      {"a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f"},
      {"a\\b", "a\\\\b"},
      {"\xff\xc3", "\\xff\\xc3"},                    // not UTF-8
      {"\xe2\x80\xaegnp.exe", "\\u202egnp.exe"},     // a mark that turns the text around
      {"\xc2\x85", "\\u0085"},                         // a control beyond ASCII
      {std::string(300, 'a'), std::string(200, 'a') + "\u2026"},
  };
  // The 300 letters are cut at 200 and get the ellipsis. The \xc3 at the end of its name has no
  // second byte, so it is escaped as a single byte.
  for (const auto& c : cases) EXPECT_EQ(Shown(c.name), c.shown) << c.name;
}

TEST(Unpack, ZipSkipsLinksAndUnpacksFiles) {
  testdir::TempDir t;
  testdir::MakeArchive(t / "a.zip", "zip",
                       {{.name = "bin\\tool", .content = "t", .mode = 0755}, {.name = "l", .link = "/etc"}});
  // In a tar the link to /etc would be refused; in a zip it is skipped and the run still succeeds.
  ASSERT_TRUE(Unzip(t / "a.zip", t / "to"));
  EXPECT_EQ(modeOf(t / "to/bin/tool"), 0755u);
  // symlink_status looks at the link itself, so one left behind would show up whatever it points
  // to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "to/l")));
}

TEST(Unpack, ADamagedArchiveSaysSoAndKeepsNoSystemCode) {
  testdir::TempDir t;
  {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // Unpack opens the file.
    std::ofstream(t / "a.tar.gz") << "not an archive";
  }
  auto st = Unpack(t / "a.tar.gz", "a.tar.gz", t / "to");
  ASSERT_FALSE(st);
  // A complaint about the format is no system error, so readErr returns its text without a code.
  EXPECT_FALSE(st.error().code());
}

}  // namespace
}  // namespace tulvo::runtime
