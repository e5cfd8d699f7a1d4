/*
 * Pins down how preset names are looked up, and how render paths are compared and numbered. The
 * preset lookup and most path checks work on plain text; the link and letter-case checks need real
 * files, made in a temporary folder.
 */
#include "internal/server/jobs/render_paths.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/server/jobs/presets.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

namespace fs = std::filesystem;

// Current ids select themselves and the old names with a size suffix still find their preset,
// "review_540" under the quite different id "quick". A near miss such as "h265", an empty name or
// other letter case finds nothing.
TEST(PresetForTest, OldNamesAndPrefixesSelect) {
  struct Case {
    std::string name, want;
  };
  for (const auto& c : std::vector<Case>{{"h264", "h264"},
                                         {"hevc_4k", "hevc"},
                                         {"prores", "prores"},
                                         {"quick", "quick"},
                                         {"review_540", "quick"},
                                         {"h264_1080", "h264"},
                                         {"prores_1080", "prores"},
                                         {"h265", ""},
                                         {"", ""},
                                         {"H264", ""}}) {
    const Preset* p = PresetFor(c.name);
    // No preset is compared as an empty id.
    EXPECT_EQ(p ? p->id : "", c.want) << c.name;
  }
  EXPECT_EQ(jsonform::toJSON(*PresetFor("quick")),
            R"({"id":"quick","label":"H.264 · half size · quick look","ext":"mp4",)"
            R"("scale":0.5,"quality":"proxy"})");
}

TEST(RenderPathsTest, SamePathAndWithin) {
  // Two files differing just in case, and a soft and a hard link to one of them, set apart what
  // the text says from what the file system knows.
  testdir::TempDir dir{"jobs-paths"};
  std::ofstream(dir / "cut.mov") << "x";
  std::ofstream(dir / "Cut.mov") << "y";
  fs::create_symlink(dir / "cut.mov", dir / "link.mov");
  fs::create_hard_link(dir / "cut.mov", dir / "hard.mov");
  // The paths under /out need not exist: the cleaned texts alone decide.
  EXPECT_TRUE(samePath("/out/./a//cut.mov", "/out/a/cut.mov"));
  EXPECT_TRUE(samePath("/out/b/../a/cut.mov/", "/out/a/cut.mov"));
  EXPECT_FALSE(samePath("/out/a/Cut.MOV", "/out/a/cut.mov"));
  EXPECT_FALSE(samePath(dir / "Cut.mov", dir / "cut.mov"));
  EXPECT_TRUE(samePath(dir / "link.mov", dir / "cut.mov"));
  EXPECT_TRUE(samePath(dir / "hard.mov", dir / "cut.mov"));
  EXPECT_FALSE(samePath("/out/a/cut.mov", "/out/a/cut2.mov"));
  // A missing file can't be the same as an existing one under another name.
  EXPECT_FALSE(samePath(dir / "gone.mov", dir / "cut.mov"));

  EXPECT_TRUE(within("/out/seq/f.0001.png", "/out/seq"));
  EXPECT_TRUE(within("/out/seq/deep/f.png", "/out/seq/"));
  EXPECT_FALSE(within("/out/seq", "/out/seq"));
  // The text is cleaned before it is compared, so the ".." step counts.
  EXPECT_FALSE(within("/out/seq/../other.png", "/out/seq"));
  // Sharing the folder's leading letters isn't enough; a whole path element has to match.
  EXPECT_FALSE(within("/out/seqfile.png", "/out/seq"));
  EXPECT_TRUE(within("/out/seq/..name.png", "/out/seq"));
  EXPECT_TRUE(within("/out/seq/a\\..\\..\\x.png", "/out/seq"));  // a backslash is no separator
}

TEST(RenderPathsTest, FreeNameCountsBeforeTheExtension) {
  std::set<std::string> used{"/o/cut.mov", "/o/cut 2.mov"};
  // Captures the set by reference, so replacing its contents below changes what counts as free.
  auto free = [&](const std::string& p) { return !used.contains(p); };
  EXPECT_EQ(freeName("/o/cut.mov", free), "/o/cut 3.mov");
  EXPECT_EQ(freeName("/o/new.mov", free), "/o/new.mov");
  used = {"/o.d/seq"};
  EXPECT_EQ(freeName("/o.d/seq", free), "/o.d/seq 2");
  // When nothing fits, the last number tried comes back.
  EXPECT_EQ(freeName("/o/cut.mov", [](const std::string&) { return false; }), "/o/cut 9999.mov");
}

}  // namespace
}  // namespace tulvo::jobs
