/*
 * Runs the making, copying and revising of compositions on real temporary project folders and
 * compares the resulting trees and bytes. Expected libraries and fonts are taken from the embedded
 * set and the text package. The revision tests share a fixture that first makes a composition
 * named "intro" from a small page. Several tests also check that a refused call leaves no folder
 * and that a revised composition keeps its bytes.
 */
#include "internal/motion/making.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/motion/compositions.h"
#include "internal/motion/embedded.h"
#include "internal/motion/hash.h"
#include "internal/motion/refs.h"
#include "internal/testdir/testdir.h"
#include "internal/text/fonts.h"

namespace tulvo::motion {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as "", so comparing with known text also shows that the file
// exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files under a folder, '/' separated, sorted.
std::set<std::string> tree(const std::string& dir) {
  std::set<std::string> files;
  // Folders are not listed, so an empty one would not show in a comparison.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string());
  return files;
}

TEST(FreeName, CleansAndNumbers) {
  testdir::TempDir project("motion-names");
  struct Case {
    std::string wanted, name;
  };
  // In "  My Title!!  " the "!!" becomes one dash, which is then trimmed from the end. "!!?" and
  // "..." have nothing left after trimming and fall back to "motion".
  for (const auto& c : std::vector<Case>{{"  My Title!!  ", "My Title"},
                                         {"", "motion"},
                                         {"!!?", "motion"},
                                         {"Été: part/2", "t- part-2"},
                                         {"../../etc", "etc"},
                                         {"a\\b", "a-b"},
                                         {"...", "motion"}})
    EXPECT_EQ(FreeName(project.path, c.wanted), c.name) << c.wanted;

  fs::create_directories(project / "Motion/motion");
  EXPECT_EQ(FreeName(project.path, ""), "motion-2");
  fs::create_directories(project / "Motion/motion-2");
  EXPECT_EQ(FreeName(project.path, "??"), "motion-3");

  std::string letters(100, 'x');
  EXPECT_EQ(FreeName(project.path, letters), std::string(60, 'x'));
  fs::create_directories(project / ("Motion/" + std::string(60, 'x')));
  // The number follows the 60 letters, giving 62 characters; cutting after numbering would give
  // the taken name again.
  EXPECT_EQ(FreeName(project.path, letters), std::string(60, 'x') + "-2");
}

TEST(Create, FromAStarterTakesItsPageLibrariesAndFonts) {
  testdir::TempDir project("motion-create");
  auto name = Create(project.path, "Intro", "lower-third", "");
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "Intro");
  std::string dir = project / "Motion/Intro";
  auto page = slurp(dir + "/index.html");
  EXPECT_EQ(page, *EmbeddedBytes("starters/lower-third/index.html"));
  EXPECT_TRUE(FromStarter(project.path, "Intro", "lower-third"));
  EXPECT_FALSE(FromStarter(project.path, "Intro", "callout"));

  // The expected files follow from the page's own references, so the test holds when a starter
  // changes its fonts. Comparing the whole tree also shows that template.json and poster.jpg were
  // not copied.
  std::set<std::string> expected = {"index.html"};
  for (const auto& lib : LibRefs(page)) expected.insert("lib/" + lib);
  for (const auto& font : FontRefs(page)) expected.insert("fonts/" + font);
  // These three names make sure the references were found at all; if none were, the comparison
  // below would prove little.
  EXPECT_TRUE(expected.contains("lib/gsap.min.js"));
  EXPECT_TRUE(expected.contains("fonts/Geist.woff2"));
  EXPECT_TRUE(expected.contains("fonts/Inter-Bold.ttf"));
  EXPECT_EQ(tree(dir), expected);
  EXPECT_EQ(slurp(dir + "/fonts/Inter-Bold.ttf"), *text::FontFile("Inter-Bold.ttf"));
  EXPECT_EQ(slurp(dir + "/lib/gsap.min.js"), *EmbeddedBytes("lib/gsap.min.js"));
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms(0755));

  // The same wanted name again: a new folder beside it.
  auto again = Create(project.path, "Intro", "", "<html>mine</html>");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "Intro-2");
  EXPECT_FALSE(FromStarter(project.path, "Intro-2", "lower-third"));
}

TEST(Create, WrongArgumentsMakeNothing) {
  testdir::TempDir project("motion-create");
  // "callout" is a real starter: the second pair fails because a page is given with it.
  for (auto [starter, html] :
       std::vector<std::pair<std::string, std::string>>{{"", ""}, {"callout", "<html/>"}}) {
    auto made = Create(project.path, "x", starter, html);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(), "give html (the composition's index.html) or a template");
  }
  auto unknown = Create(project.path, "x", "nosuch", "");
  ASSERT_FALSE(unknown);
  // The message lists the known starters. Matching only its two ends leaves room for new ones in
  // the middle.
  EXPECT_THAT(unknown.error().message(),
              testing::StartsWith("no template nosuch: callout, captions, "));
  EXPECT_THAT(unknown.error().message(), testing::EndsWith(", title-card, wipe"));
  // The starter is looked up after the folder is claimed, so this shows that the claimed folder
  // was removed.
  EXPECT_FALSE(fs::exists(project / "Motion/x"));
}

TEST(Create, ConcurrentCallsNeverShareAFolder) {
  testdir::TempDir project("motion-create");
  std::vector<std::string> names(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < names.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread writes only its own element of the vector, which needs no lock.
      auto made = Create(project.path, "Same", "", "<html>" + std::to_string(i) + "</html>");
      if (made) names[i] = *made;
    });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  // A single failed call would leave one "" and still give six distinct names, so the empty name
  // is checked separately.
  EXPECT_FALSE(distinct.contains(""));
}

TEST(Vendor, CopiesWhatPagesNameOnce) {
  testdir::TempDir dir("motion-vendor");
  put(dir / "index.html",
      R"(<script src="lib/d3.min.js"></script><style>@font-face{src:url(fonts/Geist.woff2)}</style>)");
  // One font is found nowhere and must be passed over without an error; the other exists only in
  // the project's font folder.
  put(dir / "style.css",
      "@font-face{src:url('fonts/Missing-Font.ttf')} @font-face{src:url(fonts/Mine.otf)}");
  put(dir / "lib/old.js", "import 'lib/three.module.min.js'");  // a copy's text names nothing
  // Bytes unlike the embedded font's, so overwriting the copy would show.
  put(dir / "fonts/Geist.woff2", "kept");
  testdir::TempDir fonts("motion-fonts");
  put(fonts / "Mine.otf", "my font");
  // The first folder does not exist, so finding the font shows that the search goes on to the
  // next.
  SetProjectFonts([&] { return std::vector<std::string>{fonts / "none", fonts.path}; });
  auto vendored = Vendor(dir.path);
  // Reset before the first assertion that can leave the test: the callback refers to a local
  // folder and must not outlive it.
  SetProjectFonts(nullptr);
  ASSERT_TRUE(vendored) << vendored.error().message();
  EXPECT_EQ(tree(dir.path),
            (std::set<std::string>{"index.html", "style.css", "lib/old.js", "lib/d3.min.js",
                                   "fonts/Geist.woff2", "fonts/Mine.otf"}));
  EXPECT_EQ(slurp(dir / "fonts/Geist.woff2"), "kept");
  EXPECT_EQ(slurp(dir / "fonts/Mine.otf"), "my font");
  // A missing folder names nothing, so the call succeeds, and it must not make the folder either.
  EXPECT_TRUE(Vendor(dir / "missing"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The fixture has the name of the function under test and hides it inside the tests, so they call
// motion::Revise.
class Revise : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Create(project.path, "intro", "", page);
    ASSERT_TRUE(made);
  }
  std::string dir(const std::string& name) { return project / ("Motion/" + name); }

  testdir::TempDir project{"motion-revise"};
  // "one" stands here twice, so that an edit can be refused for matching more than once.
  std::string page = "<html><h1>Hello</h1><p>one</p><p>one</p></html>";
};

TEST_F(Revise, NumbersFromTheBase) {
  // Puts a revision 3 in place while 2 is still free.
  fs::copy(dir("intro"), dir("intro-r3"), fs::copy_options::recursive);
  auto second = motion::Revise(project.path, "intro-r3", "", "<html>2</html>", true, {});
  ASSERT_TRUE(second) << second.error().message();
  // The base is "intro", not "intro-r3", and the lowest free number is 2. The next call finds 2
  // and 3 taken and gets 4.
  EXPECT_EQ(*second, "intro-r2");
  auto fourth = motion::Revise(project.path, "intro-r3", "", "<html>4</html>", true, {});
  ASSERT_TRUE(fourth);
  EXPECT_EQ(*fourth, "intro-r4");
  EXPECT_EQ(slurp(dir("intro-r4") + "/index.html"), "<html>4</html>");
  EXPECT_EQ(slurp(dir("intro-r3") + "/index.html"), page);
}

TEST_F(Revise, EditsAndTheirFaults) {
  // Taken before the change, to show afterwards that the composition itself was not touched.
  auto hash = Hash(dir("intro"));
  // The second edit adds a script tag, so the new revision must also receive the library that only
  // the new text names.
  auto changed = motion::Revise(
      project.path, "intro", "", "", false,
      {{"Hello", "Hi"}, {"</html>", "<script src=\"lib/d3.min.js\"></script></html>"}});
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(slurp(dir(*changed) + "/index.html"),
            "<html><h1>Hi</h1><p>one</p><p>one</p><script src=\"lib/d3.min.js\"></script></html>");
  EXPECT_EQ(slurp(dir(*changed) + "/lib/d3.min.js"), *EmbeddedBytes("lib/d3.min.js"));
  EXPECT_EQ(*Hash(dir("intro")), *hash);

  struct Case {
    std::vector<Edit> edits;
    std::string message;
  };
  // In the first case, edit 0 turns "Hello" into a third "one", so edit 1 finds three. The page on
  // disk has two, which shows that edits build on each other. Edits are counted from 0 in the
  // messages.
  for (const auto& c : std::vector<Case>{
           {{{"Hello", "one"}, {"one", "two"}},
            "edit 1: its old text is in index.html 3 times; give more of it"},
           {{{"absent", "x"}}, "edit 0: its old text is not in index.html"},
           {{{"", "x"}}, "edit 0: old is the text to change, found once in index.html"},
       }) {
    auto failed = motion::Revise(project.path, "intro", "", "", false, c.edits);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), c.message);
  }
  // The successful change took "intro-r2"; the refused ones must not have claimed the next name.
  EXPECT_FALSE(fs::exists(dir("intro-r3")));
}

TEST_F(Revise, PathsInsideTheFolderOnly) {
  // Covers a sibling folder, a climb that shows only once the path is resolved, an absolute path,
  // and the parent itself.
  for (std::string climb : {"../intro-x/index.html", "a/../../x", "/etc/passwd", ".."}) {
    auto failed = motion::Revise(project.path, "intro", climb, "x", true, {});
    ASSERT_FALSE(failed) << climb;
    EXPECT_EQ(failed.error().message(), "path is a file inside the composition's folder");
  }
  // Edits cannot create a file; the same path is accepted below, where whole text is given.
  auto missing = motion::Revise(project.path, "intro", "scene/new.js", "", false, {{"a", "b"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "the composition has no scene/new.js");

  auto added =
      motion::Revise(project.path, "intro", "scene/new.js", "tulvo.input('host')", true, {});
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(slurp(dir(*added) + "/scene/new.js"), "tulvo.input('host')");
  EXPECT_EQ(slurp(dir(*added) + "/index.html"), page);
  // The new folder is made in the revision only.
  EXPECT_FALSE(fs::exists(dir("intro") + "/scene"));

  // "intro/scene" and the dot names would form paths to other folders, so they are refused as
  // names, with the same message as a composition that does not exist.
  for (std::string bad : {"", ".", "..", "intro/scene", "nosuch"}) {
    auto failed = motion::Revise(project.path, bad, "", "x", true, {});
    ASSERT_FALSE(failed) << bad;
    EXPECT_EQ(failed.error().message(),
              "no composition " + bad + " in the project's Motion folder");
  }
}

}  // namespace
}  // namespace tulvo::motion
