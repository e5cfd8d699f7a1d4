/*
 * Runs ViewFile::Open against real files in the view folder, made by TestViewFile, and checks both
 * what it accepts and which error a refusal carries. The error matters because it shows which step
 * refused: the system's text comes from a failed call, kNotAViewFile from a check of the path, the
 * file or its header.
 */
#include "shell/viewer/view_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/viewer/view_file_fixture_test.h"

namespace tulvo::shell {
namespace {

namespace fs = std::filesystem;

TEST(ViewFile, TakesAWholeHeaderItsFileHolds) {
  TestViewFile f(320, 180);
  auto v = ViewFile::Open(f.Path());
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ((*v)->Header().width, 320u);
  EXPECT_EQ((*v)->Header().height, 180u);
  EXPECT_EQ((*v)->Header().slots, 12u);
  EXPECT_TRUE((*v)->LongEnough());
  // Shrunk behind the reader's back: the next pass reads nothing.
  fs::resize_file(f.Path(), 4096 + 11 * 320 * 180 * 6);
  // The file now ends 345600 bytes early, one slot of 320 × 180 × 6, while the header kept by Open
  // still names 12 slots.
  EXPECT_FALSE((*v)->LongEnough());
}

TEST(ViewFile, RefusesHeadersItCannotHold) {
  struct Case {
    const char* what;
    uint64_t at;  // the word changed, or 0 for none
    uint32_t value;
    uint32_t w, h, slots;
    uint64_t bytes;  // 0: as long as the header needs
  };
  // Each row breaks one rule and keeps the rest. The too tall file is given its full length, so
  // its height alone is at fault; the last row has 299007 bytes where 299008 are needed.
  const Case cases[] = {
      {"magic", 0, 0x57564c55, 64, 64, 12, 0},
      {"version", 4, 2, 64, 64, 12, 0},
      {"pixel form", 16, 2, 64, 64, 12, 0},
      {"narrow", 0, 0, 15, 64, 12, 0},
      {"too tall", 0, 0, 64, 8193, 1, 4096 + 64 * 8193 * 6},
      {"no slots", 0, 0, 64, 64, 0, 4096},
      {"too many slots", 0, 0, 16, 16, 65, 0},
      {"short by a byte", 0, 0, 64, 64, 12, 4096 + 12 * 64 * 64 * 6 - 1},
  };
  for (const Case& c : cases) {
    TestViewFile f(c.w, c.h, c.slots, c.bytes);
    // The magic is the word at 0, so its row is recognised by its value and not by its place.
    if (c.at || c.value) f.Write32(c.at, c.value);
    auto v = ViewFile::Open(f.Path());
    ASSERT_FALSE(v) << c.what;
    EXPECT_EQ(v.error().message(), kNotAViewFile) << c.what;
  }
  // The upper bound itself is allowed; the table above refuses 65.
  TestViewFile most(16, 16, 64);
  EXPECT_TRUE(ViewFile::Open(most.Path())) << "64 slots of 16 × 16";
}

TEST(ViewFile, TakesOnlyOwnRegularFilesOfTheViewFolder) {
  TestViewFile f(64, 64);
  const std::string link = std::string(viewer::kViewFolder) + "/" + viewer::kViewPrefix +
                           "-link-" + std::to_string(::getpid()) + ".shm";
  fs::create_symlink(f.Path(), link);
  const std::string fifo = link + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;  // "" for the system's text
  };
  // The link and the missing name fail inside open and so give the system's text. The pipe opens,
  // and the type check then refuses it.
  const Case cases[] = {
      {link, ""},  // a link is not followed
      {fifo, kNotAViewFile},
      {std::string(viewer::kViewFolder) + "/../" + fs::path(f.Path()).filename().string(), kNotAViewFile},
      {"/tmp/" + fs::path(f.Path()).filename().string(), kNotAViewFile},
      {std::string(viewer::kViewFolder) + "/other-" + std::to_string(::getpid()), kNotAViewFile},
      {std::string(viewer::kViewFolder) + "/" + viewer::kViewPrefix + "-none", ""},
  };
  for (const Case& c : cases) {
    auto v = ViewFile::Open(c.path);
    ASSERT_FALSE(v) << c.path;
    if (!c.error.empty()) EXPECT_EQ(v.error().message(), c.error) << c.path;
    else EXPECT_NE(v.error().message(), kNotAViewFile) << c.path;
  }
  fs::remove(link);
  fs::remove(fifo);
}

TEST(ViewFile, ShortHeaderIsAnEarlyEnd) {
  TestViewFile f(64, 64);
  // Open wants 24 bytes: the first read gives 20, the next gives 0.
  fs::resize_file(f.Path(), 20);
  auto v = ViewFile::Open(f.Path());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(), "unexpected end of file");
}

}  // namespace
}  // namespace tulvo::shell
