// The trash's pieces: what lies inside a folder, moving without ever
// replacing, and numbered clean-up folders that are never shared.
#include "internal/server/projects/trash.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal/testdir/testdir.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;

using testdir::TempDir;

// A missing file reads as an empty string, just like an empty one.
std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives the permission bits of the entry itself, without following a link; a missing path gives 0.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(Trash, InsideIsStrictAndLexical) {
  struct Case {
    std::string folder, path;
    bool inside;
  };
  // "/pq" shares its leading letters with "/p" yet is another folder, and "..a.mov" begins with
  // two dots yet goes nowhere: a plain prefix test or a search for ".." would get these wrong.
  const Case cases[] = {
      {"/p", "/p/a.mov", true},       {"/p/", "/p/Media/./x/../a.mov", true},
      {"/p", "/p/..a.mov", true},     {"/p", "/p", false},
      {"/p", "/p/", false},           {"/p", "/p/x/../..", false},
      {"/p", "/p/../q/a.mov", false}, {"/p", "/pq/a.mov", false},
      {"/p", "a.mov", false},         {"/p", "", false},
      {"", "/p/a.mov", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Inside(c.folder, c.path), c.inside) << c.path;
}

TEST(Trash, PlainNamesStayInTheirFolder) {
  for (const char* name : {"1", "Lower third", "..x", "a.b"}) EXPECT_TRUE(PlainName(name)) << name;
  // The last name is built with its length given; without it the string would end at the NUL and
  // be "1", which is a plain name.
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "../1", "1/..", "/1", std::string("1\0x", 3)})
    EXPECT_FALSE(PlainName(name)) << name;
}

TEST(Trash, MoveFileNeverReplacesAndMakesTheParent) {
  TempDir d("trash");
  std::ofstream(d / "a.png") << "a";
  std::ofstream(d / "b.png") << "b";
  // Both files are read afterwards, since a refusal must leave the source in place as well as the
  // target.
  auto st = MoveFile(d / "a.png", d / "b.png");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "b.png is there already");
  EXPECT_EQ(slurp(d / "a.png"), "a");
  EXPECT_EQ(slurp(d / "b.png"), "b");

  ASSERT_TRUE(MoveFile(d / "a.png", d / "deep/er/a.png"));
  EXPECT_FALSE(fs::exists(d / "a.png"));
  EXPECT_EQ(slurp(d / "deep/er/a.png"), "a");
}

TEST(Trash, MoveFileAcrossFileSystemsCopiesTheTreeThenRemovesIt) {
  TempDir d("trash");
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system at /dev/shm";
  struct stat here {
  }, there{};
  ::stat(d.path.c_str(), &here);
  ::stat("/dev/shm", &there);
  // On one file system the rename would succeed and the copying path would go untested.
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm is on the temp folder's file system";
  TempDir far("/dev/shm/trash");
  const fs::path comp = d / "Lower third";
  fs::create_directories(comp / "assets");
  std::ofstream(comp / "comp.json") << "{}";
  std::ofstream(comp / "assets/logo.png") << "png";
  // Made 0600 so that the 0644 seen after the move can only come from the copy setting the mode
  // itself.
  fs::permissions(comp / "comp.json", fs::perms::owner_read | fs::perms::owner_write);
  // The target is relative to the link's folder. Reading it back unchanged shows the link was
  // copied as a link and not as the picture it points to.
  fs::create_symlink("assets/logo.png", comp / "logo.png");

  // The "motion" folder isn't there yet, so the move has to make it before it copies.
  const fs::path to = fs::path(far.path) / "motion/Lower third";
  ASSERT_TRUE(MoveFile(comp, to));
  EXPECT_FALSE(fs::exists(comp));
  EXPECT_EQ(slurp(to / "comp.json"), "{}");
  EXPECT_EQ(slurp(to / "assets/logo.png"), "png");
  EXPECT_EQ(fs::read_symlink(to / "logo.png"), "assets/logo.png");
  EXPECT_EQ(modeOf(to / "comp.json"), 0644u);
  EXPECT_EQ(modeOf(to / "assets"), 0755u);
}

TEST(Trash, FoldersAreNumberedAboveTheHighestAndNeverShared) {
  TempDir d("trash");
  const std::string trash = TrashDir(d.path);
  auto first = MakeTrashFolder(d.path);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->n, 1);
  EXPECT_EQ(first->path, trash + "/1");
  // "7" is the highest, "03" counts as 3, and "x" and "-9" are no trash numbers, hence 8 next.
  for (const char* name : {"7", "03", "x", "-9"}) fs::create_directories(trash + "/" + name);
  EXPECT_EQ(MakeTrashFolder(d.path)->n, 8);

  // Clean-ups at the same moment each get a folder of their own.
  std::vector<int64_t> got(8);
  std::vector<std::thread> threads;
  for (auto& n : got)
    threads.emplace_back([&n, &d] {
      auto f = MakeTrashFolder(d.path);
      // A failure leaves 0, which the expected set doesn't hold, so it shows up in the comparison
      // after the joins.
      n = f ? f->n : 0;
    });
  for (auto& t : threads) t.join();
  // Folder 8 exists, so eight callers must get 9 to 16 in whatever order. A number given out twice
  // would leave the set too small.
  EXPECT_EQ(std::set<int64_t>(got.begin(), got.end()),
            (std::set<int64_t>{9, 10, 11, 12, 13, 14, 15, 16}));
}

}  // namespace
}  // namespace tulvo::projects
