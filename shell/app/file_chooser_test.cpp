/*
 * Checks the whole way from the page's options to the plan and from chosen paths to the answer,
 * without a display or real files. A fixed set of folder names stands in for the disk, so the
 * expected starting folder depends on nothing outside the test. Failures are compared by their
 * full text, since that is what the page receives.
 */
#include "shell/app/file_chooser.h"

#include <gtest/gtest.h>

#include <set>

namespace tulvo::shell {
namespace {

using nlohmann::json;

// A path counts as a folder just when it is listed here by its exact text; "/films/cuts/a.mov" is
// not, and so is treated as a file name within "/films/cuts".
const std::set<std::string> kFolders = {"/films", "/films/cuts"};
bool isFolder(const std::string& p) { return kFolders.count(p) > 0; }

TEST(FileChooser, ExtensionsMatchInAnyCase) {
  struct Case {
    std::string extension, pattern;
  };
  // Digits have no case and stay bare, while letters become a pair. The last case covers both
  // brackets, which would otherwise open and close a set of their own.
  for (const auto& c : std::vector<Case>{{"mov", "*.[mM][oO][vV]"},
                                         {".MP4", "*.[mM][pP]4"},
                                         {"m2ts", "*.[mM]2[tT][sS]"},
                                         {"*", "*"},
                                         {"", "*"},
                                         {"a[1]", "*.[aA][[]1[]]"}})
    EXPECT_EQ(extension_pattern(c.extension), c.pattern) << c.extension;
}

TEST(FileChooser, MapsTheOptionsOfOpenAndSave) {
  // Open: files of the filters, the default file selected in its folder.
  auto open = chooser_plan(false,
                           {{"title", "Import"},
                            {"multiple", true},
                            {"canCreateDirectories", true},
                            {"defaultPath", "/films/cuts/a.mov"},
                            {"filters",
                             {{{"name", "Media"}, {"extensions", {"mov", "wav"}}},
                              {{"name", "Empty"}, {"extensions", json::array()}}}}},
                           isFolder);
  // Stops the test on a refused plan, before the lines below read through it.
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->save || open->folder);
  EXPECT_TRUE(open->multiple && open->createFolders);
  EXPECT_EQ(open->title, "Import");
  ASSERT_EQ(open->filters.size(), 1u) << "a filter that lets nothing through is left out";
  EXPECT_EQ(open->filters[0].name, "Media");
  EXPECT_EQ(open->filters[0].patterns, (std::vector<std::string>{"*.[mM][oO][vV]", "*.[wW][aA][vV]"}));
  // The default path is no folder itself, so its parent is opened and the whole path goes into
  // selected.
  EXPECT_EQ(open->currentFolder, "/films/cuts");
  EXPECT_EQ(open->selected, "/films/cuts/a.mov");
  EXPECT_EQ(chooser_answer(*open, {"/a", "/b"}), json({"/a", "/b"}));

  // A folder: no filters, the default folder opened, one path answered.
  auto folder = chooser_plan(false,
                             {{"directory", true},
                              {"defaultPath", "/films"},
                              {"filters", {{{"name", "Media"}, {"extensions", {"mov"}}}}}},
                             isFolder);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->folder);
  // Unlike a save, an open dialog offers new folders only when the page asks for them.
  EXPECT_FALSE(folder->createFolders);
  // The Media filter is well formed and still goes, because a folder is being chosen.
  EXPECT_TRUE(folder->filters.empty());
  EXPECT_EQ(folder->currentFolder, "/films");
  // "/films" is a listed folder, so the plan is finished before anything could be selected.
  EXPECT_EQ(folder->selected, "");
  EXPECT_EQ(chooser_answer(*folder, {"/films/x"}), json("/films/x"));
  // Nothing chosen, as after a cancel, is null and not an empty text.
  EXPECT_EQ(chooser_answer(*folder, {}), json(nullptr));

  // Save: the default's folder and name; directory and multiple mean nothing.
  auto save = chooser_plan(true, {{"defaultPath", "/films/Cut 1.mp4"}, {"multiple", true}}, isFolder);
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->save && save->createFolders);
  // The page did send multiple as true; the save ignores it, which is why the answer below is one
  // text and not a list.
  EXPECT_FALSE(save->multiple);
  EXPECT_EQ(save->currentFolder, "/films");
  EXPECT_EQ(save->currentName, "Cut 1.mp4");
  EXPECT_EQ(chooser_answer(*save, {"/films/c.mp4"}), json("/films/c.mp4"));

  // A bare name or a missing folder proposes the name alone.
  for (std::string path : {"Cut.mp4", "/gone/Cut.mp4"}) {
    // The two paths leave the folder empty for different reasons: the first has no parent at all,
    // the second has one that isFolder() denies.
    auto bare = chooser_plan(true, {{"defaultPath", path}}, isFolder);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->currentFolder, "") << path;
    EXPECT_EQ(bare->currentName, "Cut.mp4") << path;
  }
  // What the page leaves out arrives as null.
  auto nulls = chooser_plan(false, {{"title", nullptr}, {"defaultPath", nullptr}, {"filters", nullptr}}, isFolder);
  ASSERT_TRUE(nulls);
  // Null passes the type check and leaves the field at its default.
  EXPECT_EQ(nulls->title, "");
}

TEST(FileChooser, RefusesOptionsOfAWrongShape) {
  struct Case {
    json options;
    std::string why;
  };
  // The first case fails before a key is looked at, the next two in the type check, and the last
  // two while the filters are read one by one.
  for (const auto& c : std::vector<Case>{
           {nullptr, "expected a map of options"},
           {{{"multiple", "yes"}}, "`multiple` has the wrong type"},
           {{{"defaultPath", 3}}, "`defaultPath` has the wrong type"},
           {{{"filters", {{{"name", "Media"}}}}}, "each filter needs a `name` and a list of `extensions`"},
           {{{"filters", {{{"name", "Media"}, {"extensions", {1}}}}}}, "a filter's extensions are texts"},
       }) {
    auto plan = chooser_plan(false, c.options, isFolder);
    // The plan has to have failed before its error can be read. The command in the text is `open`
    // because save is passed as false.
    ASSERT_FALSE(plan) << c.options.dump();
    EXPECT_EQ(plan.error().message(), "invalid args `options` for command `open`: " + c.why);
  }
}

}  // namespace
}  // namespace tulvo::shell
