/*
 * Runs CopyProject on small projects built in a temporary folder and compares what arrives on
 * disk. The first test lists the whole copy, so an extra entry fails it as surely as a missing
 * one. The second covers a source without a project file and a target that can't be written.
 */
#include "internal/agent/copy_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::agent {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CopyProject, CopiesWhatThePageShowsAndLinksTheMedia) {
  testdir::TempDir dir("copy-project");
  const fs::path tmp = dir.path;
  const fs::path real = tmp / "Demo";
  write(real / "project.tulvo", "{}");
  write(real / "timelines" / "t1.json", "cut");
  write(real / "luts" / "deep" / "a.cube", "lut");
  write(real / ".claude" / "settings.json", "claude");
  write(real / "CLAUDE.md", "notes");
  write(real / "Media" / "a.mov", "movie");
  fs::create_directories(real / "Media" / "Recordings");
  write(real / "cache" / "src1" / "thumb.jpg", "jpg");
  // One file for each name that must stay behind. Where the file system ignores case, claude.md is
  // the same file as CLAUDE.md and the expected listing still holds.
  for (const char* left : {"history/1.json", "log/audit.jsonl", "STYLE.md", "claude.md",
                           "snapshots/s.json", "agent/threads/r.json"})
    write(real / left, "x");
  // A link inside a copied folder must be dropped: following it would bring in a file from outside
  // the project.
  fs::create_symlink("/etc/passwd", real / "timelines" / "outside.json");

  const fs::path copy = tmp / "stage" / "Demo";
  ASSERT_TRUE(CopyProject(real.string(), copy.string()));

  std::vector<std::string> got;
  // The iterator doesn't enter linked folders by default, so cache/src1 shows up as one entry and
  // its thumb.jpg doesn't.
  for (auto it = fs::recursive_directory_iterator(copy); it != fs::recursive_directory_iterator();
       ++it)
    got.push_back(it->path().lexically_relative(copy).string());
  // Directory iteration has no set order, so the names are sorted before they are compared with
  // the sorted list.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{".claude", ".claude/settings.json", "CLAUDE.md",
                                           "Media", "Media/Recordings", "Media/a.mov", "cache",
                                           "cache/src1", "luts", "luts/deep", "luts/deep/a.cube",
                                           "project.tulvo", "timelines", "timelines/t1.json"}));
  EXPECT_EQ(read(copy / "luts" / "deep" / "a.cube"), "lut");
  EXPECT_FALSE(fs::is_symlink(copy / "timelines" / "t1.json"));
  // The links must lead to the real project's entries, both for a file and for a folder.
  EXPECT_EQ(fs::read_symlink(copy / "Media" / "a.mov"), real / "Media" / "a.mov");
  EXPECT_EQ(fs::read_symlink(copy / "Media" / "Recordings"), real / "Media" / "Recordings");
  EXPECT_EQ(fs::read_symlink(copy / "cache" / "src1"), real / "cache" / "src1");
}

TEST(CopyProject, AFolderWithoutAProjectOrAnUnreadableFileFails) {
  testdir::TempDir dir("copy-project");
  const fs::path tmp = dir.path;
  auto none = CopyProject((tmp / "empty").string(), (tmp / "to").string());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "there is no project in " + (tmp / "empty").string());
  // The check for a project comes before the target is made, so a refused copy leaves no trace.
  EXPECT_FALSE(fs::exists(tmp / "to"));

  const fs::path real = tmp / "Demo";
  write(real / "project.tulvo", "{}");
  write(real / "timelines" / "t1.json", "cut");
  // makeDir accepts the timelines folder that is already there, and the copy then fails when it
  // opens t1.json for writing.
  fs::create_directories(tmp / "to" / "timelines" / "t1.json");  // a folder where the file goes
  auto blocked = CopyProject(real.string(), (tmp / "to").string());
  ASSERT_FALSE(blocked);
  // The message has to name the file that stopped the copy.
  EXPECT_NE(blocked.error().message().find("t1.json"), std::string::npos);
}

}  // namespace
}  // namespace tulvo::agent
