// Which files the desktop may open: media files inside an open project's
// folder, judged by where their links lead.
#include "internal/server/projects/sources.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/server/host/projects_fixture_test.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;

using server::testing::HostFixture;

TEST_F(HostFixture, MayOpenOnlyPlainMediaFilesThatLieInAnOpenProject) {
  ASSERT_TRUE(open("demo", "p1", "Demo"));
  const fs::path in = tmp / "demo/Media", out = tmp / "outside", near = tmp / "demo-other";
  for (const fs::path& dir : {in, out, near}) fs::create_directories(dir);
  for (const fs::path& file : {in / "a.mov", in / "notes.txt", out / "b.mov", near / "c.mov"})
    std::ofstream(file) << "bytes";
  fs::create_symlink(out / "b.mov", in / "away.mov");
  fs::create_symlink(in / "a.mov", out / "into.mov");
  fs::create_symlink(in / "a.mov", in / "film.txt");
  fs::create_symlink(in / "notes.txt", in / "notes.mov");
  fs::create_directories(in / "folder.mov");
  ASSERT_EQ(::mkfifo((in / "pipe.mov").c_str(), 0600), 0);
  const std::string a = fs::canonical(in / "a.mov").string();

  struct Case {
    fs::path path;
    std::string opens;  // empty: refused
  };
  const Case cases[] = {
      {in / "a.mov", a},       {in / "../Media/./a.mov", a},
      {out / "into.mov", a},                          // a link from elsewhere into the project
      {in / "away.mov", ""},                          // a link in the project to a file outside it
      {out / "b.mov", ""},     {near / "c.mov", ""},  // a sibling folder whose name starts the same
      {in / "notes.txt", ""},  {in / "film.txt", ""},  // the name as sent is no media
      {in / "notes.mov", ""},                          // the file it leads to is no media
      {in / "folder.mov", ""}, {in / "pipe.mov", ""},
      {in / "gone.mov", ""},
  };
  for (const Case& c : cases) {
    auto got = MayOpen(h.Reg.None->View, c.path.string());
    EXPECT_EQ(got.value_or(""), c.opens) << c.path;
  }
}

}  // namespace
}  // namespace tulvo::projects
