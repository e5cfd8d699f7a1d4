/*
 * Checks the slugs, the folder lists and the cached scan of found fonts. The scan tests build a
 * small tree of projects and machine folders from DejaVu copies and hand FontScan a clock and a
 * project list they can change. They then add, replace or remove files and see whether List and
 * Face answer from the cache or from the disk. The last test sets the process-wide project
 * function and puts an empty one back.
 */
#include "internal/text/fonts_found.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/jsonform/writer.h"
#include "internal/testdir/testdir.h"
#include "internal/text/fonts_test.h"

namespace tulvo::text {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// "Ä" is two bytes outside ASCII, so it joins the leading hyphens as one run, and a run at the
// start leaves no hyphen: "--Ärger 2--" gives "rger-2".
TEST(FontSlug, Cases) {
  struct Case {
    std::string in, slug;
  } cases[] = {
      {"Inter Display SemiBold", "inter-display-semibold"},
      {"  DejaVu Sans Mono\t", "dejavu-sans-mono"},
      {"Font (Bold)!", "font-bold"},
      {"--Ärger 2--", "rger-2"},
      {"Noto Sans CJK JP", "noto-sans-cjk-jp"},
      {"字体", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fontSlug(c.in), c.slug) << c.in;
}

TEST(MachineFontDirs, HomeFoldersOnlyWithAHome) {
  EXPECT_THAT(machineFontDirs("/home/ann"),
              ElementsAre("/home/ann/Library/Fonts", "/Library/Fonts", "/System/Library/Fonts",
                          "/home/ann/.fonts", "/home/ann/.local/share/fonts", "/usr/share/fonts",
                          "/usr/local/share/fonts"));
  EXPECT_THAT(machineFontDirs(""), ElementsAre("/Library/Fonts", "/System/Library/Fonts",
                                               "/usr/share/fonts", "/usr/local/share/fonts"));
  // An empty HOME does not make the home folders relative: the home comes
  // from the user database.
  const char* was = getenv("HOME");
  // Copied because setenv may invalidate the pointer getenv gave.
  const std::string saved = was ? was : "";
  setenv("HOME", "", 1);
  const auto dirs = machineFontDirs();
  if (was) setenv("HOME", saved.c_str(), 1);
  // Four folders are fixed and a home adds three, so 7 with a home in the user database and 4
  // without.
  EXPECT_THAT(dirs.size(), ::testing::AnyOf(4u, 7u));
  for (const auto& dir : dirs) EXPECT_TRUE(fs::path(dir).is_absolute()) << dir;
}

// A project and two machine folders filled with DejaVu copies, and a clock
// the test moves.
struct Folders {
  // Members are built in this order: the paths need dir, and the scan's functions read open and
  // now.
  testdir::TempDir dir{"fonts"};
  std::string projectA = dir / "a", projectB = dir / "b";
  std::string machine1 = dir / "m1", machine2 = dir / "m2";
  // Only project A is open at first; a test opens B by changing this list, which the scan asks for
  // at each call.
  std::vector<std::string> open{projectA};
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  // Both functions capture this, so a Folders has to stay where it was made; a copy's scan would
  // read the original's list and clock.
  FontScan scan{[this] { return open; }, {machine1, machine2}, [this] { return now; }};

  // The nested folders let the tests show that the walk goes down more than one level. "elsewhere"
  // lies outside every scanned root.
  Folders() {
    for (const auto& d : {projectA + "/Fonts/sub", projectB + "/Fonts", machine1 + "/deep/er",
                          machine2, dir / "elsewhere"})
      fs::create_directories(d);
  }
  void copy(const std::string& font, const std::string& to) const {
    fs::copy_file(kDejaVu + font, to, fs::copy_options::overwrite_existing);
  }
  // The ids come in the order of the listing, which is by name.
  std::vector<std::string> ids(bool fresh = false) {
    std::vector<std::string> out;
    for (const auto& f : scan.List(fresh)) out.push_back(f.id);
    return out;
  }
};

TEST(FontScan, WhatIsListedAndWhichCopyWins) {
  Folders f;
  f.copy("DejaVuSans.ttf", f.projectA + "/Fonts/sub/Sans.ttf");
  // The extension counts in either case, and TrueType data under an OTF name is still read.
  f.copy("DejaVuSerif.ttf", f.projectA + "/Fonts/X.OTF");
  // woff2 is not among the extensions read, so DejaVu Sans Mono has to come from the collection
  // below.
  f.copy("DejaVuSansMono.ttf", f.projectA + "/Fonts/mono.woff2");
  // This copy has the same id as the project's Sans.ttf and loses to it, as machine folders are
  // scanned later.
  f.copy("DejaVuSans.ttf", f.machine1 + "/A-first.ttf");
  f.copy("DejaVuSans-Bold.ttf", f.machine1 + "/deep/er/bold.ttf");
  // The bold face in the first machine folder has already taken this id.
  f.copy("DejaVuSans-Bold.ttf", f.machine2 + "/bold-again.ttf");
  // The second face is damaged, so this file gives only the faces at 0 and 2; DejaVu Serif Bold is
  // listed through the link made further down.
  ASSERT_TRUE(MakeCollection(f.machine2 + "/Three.ttc",
                             {kDejaVu + "DejaVuSansMono.ttf", kDejaVu + "DejaVuSerif-Bold.ttf",
                              kDejaVu + "DejaVuSansMono-Bold.ttf"},
                             1));
  // Names without ASCII letters or digits: ids from the file, with the
  // index in a collection, never "user:" alone.
  ASSERT_TRUE(RenameFont(kDejaVu + "DejaVuSerif-Bold.ttf", f.machine2 + "/Brand Face.ttf", "字体"));
  // These two files only feed the collection. They lie directly in the temp folder, outside the
  // scanned roots, so they are not listed themselves.
  ASSERT_TRUE(RenameFont(kDejaVu + "DejaVuSansMono.ttf", f.dir / "m.ttf", "—"));
  ASSERT_TRUE(RenameFont(kDejaVu + "DejaVuSans.ttf", f.dir / "s.ttf", "—"));
  ASSERT_TRUE(MakeCollection(f.machine2 + "/pair.otc", {f.dir / "m.ttf", f.dir / "s.ttf"}));
  // Not walked or not read: a link to a folder, a pipe named as a font, a
  // file that is no font.
  f.copy("DejaVuSerif.ttf", f.dir / "elsewhere/Hidden.ttf");
  fs::create_directory_symlink(f.dir / "elsewhere", f.machine1 + "/link");
  ASSERT_EQ(mkfifo((f.machine1 + "/pipe.ttf").c_str(), 0600), 0);
  std::ofstream(f.machine1 + "/broken.ttf") << "no font";
  // A link to a font file is read.
  fs::create_symlink(kDejaVu + "DejaVuSerif-Bold.ttf", f.machine1 + "/serif-bold.ttf");

  struct Want {
    std::string id, name, style, path;
    bool in_project;
    int index;
  };
  // In byte order of the names: the dash starts with byte E2 and the last name with E5, so both
  // follow the Latin names. The two equal names keep the order of their ids.
  const Want want[] = {
      {"user:dejavu-sans", "DejaVu Sans", "Book", f.projectA + "/Fonts/sub/Sans.ttf", true, 0},
      {"user:dejavu-sans-bold", "DejaVu Sans Bold", "Bold", f.machine1 + "/deep/er/bold.ttf", false,
       0},
      {"user:dejavu-sans-mono", "DejaVu Sans Mono", "Book", f.machine2 + "/Three.ttc", false, 0},
      {"user:dejavu-sans-mono-bold", "DejaVu Sans Mono Bold", "Bold", f.machine2 + "/Three.ttc",
       false, 2},
      {"user:dejavu-serif", "DejaVu Serif", "Book", f.projectA + "/Fonts/X.OTF", true, 0},
      {"user:dejavu-serif-bold", "DejaVu Serif Bold", "Bold", f.machine1 + "/serif-bold.ttf", false,
       0},
      {"user:pair-0", "—", "Book", f.machine2 + "/pair.otc", false, 0},
      {"user:pair-1", "—", "Book", f.machine2 + "/pair.otc", false, 1},
      {"user:brand-face", "字体", "Bold", f.machine2 + "/Brand Face.ttf", false, 0},
  };
  const auto list = f.scan.List(false);
  // Must stop the test on a mismatch, since the loop indexes want by the list's size.
  ASSERT_EQ(list.size(), std::size(want));
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, want[i].id);
    EXPECT_EQ(list[i].name, want[i].name) << want[i].id;
    EXPECT_EQ(list[i].style, want[i].style) << want[i].id;
    EXPECT_EQ(list[i].path, want[i].path) << want[i].id;
    EXPECT_EQ(list[i].in_project, want[i].in_project) << want[i].id;
    EXPECT_EQ(list[i].index, want[i].index) << want[i].id;
  }
  // The index is left out of the written record.
  EXPECT_EQ(
      jsonform::toJSON(list[0]),
      R"({"id":"user:dejavu-sans","name":"DejaVu Sans","family":"DejaVu Sans","style":"Book",)"
      R"("path":")" +
          want[0].path + R"(","in_project":true})");

  // The collection's third face keeps its index though the second is damaged.
  auto bold = f.scan.Face("user:dejavu-sans-mono-bold");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->index, 2);
  EXPECT_EQ(bold->full, "DejaVu Sans Mono Bold");
  auto pair = f.scan.Face("user:pair-1");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->index, 1);
  // Both faces of the pair have the same full name, so the family is what shows that the second
  // one, made from DejaVuSans.ttf, was read.
  EXPECT_EQ(pair->family, "DejaVu Sans");
  EXPECT_FALSE(f.scan.Face("user:"));
  EXPECT_FALSE(f.scan.Face("user:gone"));
}

TEST(FontScan, ScansOnceAMinutePerSetOfProjects) {
  Folders f;
  f.copy("DejaVuSans.ttf", f.machine1 + "/Sans.ttf");
  EXPECT_THAT(f.ids(), ElementsAre("user:dejavu-sans"));
  // Kept for the whole test, so later comparisons can tell the cached face from one read again.
  auto face = f.scan.Face("user:dejavu-sans");
  ASSERT_TRUE(face);

  f.copy("DejaVuSerif.ttf", f.machine1 + "/Serif.ttf");
  f.now += std::chrono::seconds(59);
  // The new file stays unseen, as the scan is only 59 s old.
  EXPECT_THAT(f.ids(), ElementsAre("user:dejavu-sans"));
  EXPECT_EQ(f.scan.Face("user:dejavu-sans"), face);
  f.now += std::chrono::seconds(1);
  // One second more makes the scan 60 s old, which is no longer fresh.
  EXPECT_THAT(f.ids(), ElementsAre("user:dejavu-sans", "user:dejavu-serif"));
  // Every scan drops the parsed faces, so a changed file is read again.
  EXPECT_NE(f.scan.Face("user:dejavu-sans"), face);

  f.copy("DejaVuSans-Bold.ttf", f.projectB + "/Fonts/Bold.ttf");
  // Project B is not open yet, so its font would not be listed even by a new scan.
  EXPECT_THAT(f.ids(), ElementsAre("user:dejavu-sans", "user:dejavu-serif"));
  f.open.push_back(f.projectB);
  // The clock has not moved; the changed set of project folders alone brings a new scan.
  EXPECT_THAT(f.ids(),
              ElementsAre("user:dejavu-sans", "user:dejavu-sans-bold", "user:dejavu-serif"));

  fs::remove(f.machine1 + "/Serif.ttf");
  // The removed font is still listed from the cache until fresh is set.
  EXPECT_THAT(f.ids(),
              ElementsAre("user:dejavu-sans", "user:dejavu-sans-bold", "user:dejavu-serif"));
  EXPECT_THAT(f.ids(true), ElementsAre("user:dejavu-sans", "user:dejavu-sans-bold"));
  EXPECT_FALSE(f.scan.Face("user:dejavu-serif"));

  // A listed file that lost its face: none, not a stale face.
  std::ofstream(f.machine1 + "/Sans.ttf", std::ios::trunc) << "gone";
  // The id is still listed, but the fresh scan above emptied the face cache, so Face has to read
  // the file and finds no font in it.
  EXPECT_FALSE(f.scan.Face("user:dejavu-sans"));
}

TEST(FontScan, AProjectFontBeatsAMachineFontOfTheSameName) {
  Folders f;
  f.copy("DejaVuSans.ttf", f.machine1 + "/Sans.ttf");
  f.copy("DejaVuSans.ttf", f.projectB + "/Fonts/Sans.ttf");
  f.copy("DejaVuSans.ttf", f.projectA + "/Fonts/Sans.ttf");
  // B stands before A here, so its copy wins by the order of opening, not by path order.
  f.open = {f.projectB, f.projectA};
  const auto list = f.scan.List(false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, f.projectB + "/Fonts/Sans.ttf");
  EXPECT_TRUE(list[0].in_project);
}

TEST(FontProjects, DefaultsToNoneAndIsAskedAfresh) {
  EXPECT_TRUE(FontProjects().empty());
  std::vector<std::string> open{"/p/one"};
  SetFontProjects([&open] { return open; });
  // Added after the function was set, so the next line holds only if the function is called again
  // instead of its result being kept.
  open.push_back("/p/two");
  EXPECT_THAT(FontProjects(), ElementsAreArray(open));
  // The earlier function refers to the local open, so it must be replaced before this test
  // returns.
  SetFontProjects([] { return std::vector<std::string>{}; });
}

}  // namespace
}  // namespace tulvo::text
