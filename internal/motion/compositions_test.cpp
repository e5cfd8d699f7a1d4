/*
 * Tests the reading of pages, project folders and the embedded set. The first tests feed small
 * made-up pages to the params and reference readers, the next build folders in a temporary
 * directory for Inputs and Files, and the last go through the embedded starters, posters,
 * libraries and fonts. Those last tests tie the embedded files to each other and to tables written
 * here, so adding or changing a starter, font or library means changing the tables too.
 */
#include "internal/motion/compositions.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/motion/embedded.h"
#include "internal/motion/refs.h"
#include "internal/testdir/testdir.h"

namespace tulvo::motion {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Creates the missing parent folders first, so a test can name a nested file directly. Binary mode
// keeps the byte counts exact, which the size checks rely on.
void put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sets the block between other markup and a second script, so the reader has to pick the right tag
// and stop at its end.
std::string page(const std::string& block) {
  return "<html><body><div id=\"root\"></div>" + block + "<script>run()</script></body></html>";
}

// Quote style, attribute order and an earlier script do not matter, but a longer id or a
// capitalised ID attribute makes the block count as absent.
TEST(ParamsBlock, FoundByItsTagAsWritten) {
  struct Case {
    std::string page;
    std::vector<std::string> order;
    bool found;
  };
  const std::vector<Case> cases = {
      {page(R"(<script type="application/json" id="tulvo-params">{"b":{},"a":{}}</script>)"),
       {"b", "a"},
       true},
      {page("<script id='tulvo-params' type=\"application/json\">\n{\"x\": {\"type\": "
            "\"number\"}}\n</script>"),
       {"x"},
       true},
      {page(R"(<script id="tulvo-params-old">{"x":{}}</script>)"), {}, false},
      {page(R"(<script ID="tulvo-params">{"x":{}}</script>)"), {}, false},
      {page(R"(<script>var a = 1;</script><script id="tulvo-params">{"late":{}}</script>)"),
       {"late"},
       true},
      {page(""), {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParamsBlock(c.page).has_value(), c.found) << c.page;
    EXPECT_EQ(Order(c.page), c.order) << c.page;
    auto schema = Schema(c.page);
    // True for pages without a block as well, since absence is no error; the next check tells
    // whether a block was found.
    ASSERT_TRUE(schema) << c.page;
    EXPECT_EQ(schema->has_value(), c.found) << c.page;
  }
}

TEST(ParamsBlock, SchemaAndOrderOfAwkwardBlocks) {
  // Only top-level names, each as often as it stands, in block order.
  std::string nested = page(
      R"(<script id="tulvo-params">{"z":{"options":{"in":1,"out":2}},"a":[1,{"k":2}],"z":3}</script>)");
  // The inner names in, out and k stand deeper than the first level. The second z is kept, where a
  // parsed object would hold just one.
  EXPECT_THAT(Order(nested), ElementsAre("z", "a", "z"));

  std::string list = page(R"(<script id="tulvo-params">[{"a":1}]</script>)");
  auto listed = Schema(list);
  // The text is valid JSON, so this error comes from the check for an object and not from the
  // parser.
  ASSERT_FALSE(listed);
  EXPECT_THAT(listed.error().message(),
              HasSubstr("the params block (<script id=\"tulvo-params\">) is not JSON: "));
  EXPECT_THAT(Order(list), IsEmpty());

  // A fault keeps the names read before it.
  std::string broken =
      page(R"(<script id="tulvo-params">{"first":{"type":"text"},"second":{"type":}</script>)");
  auto schema = Schema(broken);
  ASSERT_FALSE(schema);
  EXPECT_THAT(schema.error().message(), HasSubstr("is not JSON: "));
  // The fault is the missing value of the inner "type". By then "second" has been read at the top
  // level, so it stays in the list.
  EXPECT_THAT(Order(broken), ElementsAre("first", "second"));

  auto good =
      Schema(page(R"(<script id="tulvo-params">{"size":{"type":"number","min":1}}</script>)"));
  ASSERT_TRUE(good && *good);
  EXPECT_EQ((**good)["size"]["min"], 1);
}

TEST(Refs, LibraryFontAndInputNames) {
  EXPECT_THAT(
      LibRefs(R"(<script src="lib/gsap.min.js"></script><script src="./lib/x.mjs"></script>)"),
      ElementsAre("gsap.min.js", "x.mjs"));
  // "lib/a.js.map" yields a.js, because the match ends at the extension; the entries without a
  // script extension yield nothing.
  EXPECT_THAT(LibRefs("lib/a.js.map lib/.. lib/noext lib/b.js"), ElementsAre("a.js", "b.js"));
  EXPECT_THAT(FontRefs("url(fonts/Geist.woff2) url('fonts/Inter-Bold.ttf') fonts/A.woff "
                       "fonts/B.otf fonts/../x.ttf"),
              ElementsAre("Geist.woff2", "Inter-Bold.ttf", "A.woff", "B.otf"));
  // A variable as the argument gives no name, a space before the quote is accepted, and the
  // closing quote need not match the opening one, as the last call shows.
  EXPECT_THAT(
      InputRefs(R"(tulvo.input("host") tulvo.input( 'card-1') tulvo.input(name) tulvo.input("a'))"),
      ElementsAre("host", "card-1", "a"));
}

// Each file tests one rule: a repeated name, a variable argument, the skipped lib folder,
// extensions that are not scanned, and an extension in capitals.
TEST(Inputs, ReadFromPagesAndScriptsOnce) {
  testdir::TempDir dir("motion-inputs");
  put(dir / "index.html", R"(<script>const h = tulvo.input("host");</script>)");
  put(dir / "scene/more.js", "const again = tulvo.input( 'host'); const b = tulvo.input('back');");
  put(dir / "scene/var.mjs", "for (const n of names) tulvo.input(n);");
  put(dir / "lib/helper.js", "tulvo.input('fromlib')");
  put(dir / "style.css", "/* tulvo.input('css') */");
  put(dir / "old.htm", "tulvo.input('htm')");
  put(dir / "upper.HTML", "tulvo.input('upper')");
  // "host" appears in two files but is listed once, at its first place. "back" follows from the
  // scene folder, and "upper" shows that extensions are compared without regard to case.
  EXPECT_THAT(Inputs(dir.path), ElementsAre("host", "back", "upper"));
  EXPECT_THAT(Inputs(dir / "missing"), IsEmpty());
}

TEST(Files, ListsDotFilesButNotDotFolders) {
  testdir::TempDir project("motion-files");
  put(project / "Motion/intro/index.html", "<html></html>");
  put(project / "Motion/intro/.b", "bb");
  put(project / "Motion/intro/.hidden/secret.js", "x");
  put(project / "Motion/intro/sub/a.js", "abc");
  auto files = Files(project.path, "intro");
  ASSERT_TRUE(files) << files.error().message();
  std::vector<std::pair<std::string, int64_t>> got;
  for (const auto& f : *files) got.emplace_back(f.path, f.size);
  // The sizes are the byte counts written above: 2 for "bb", 13 for the empty html element and 3
  // for "abc". The file inside .hidden is absent, while .b is present.
  EXPECT_THAT(got, ElementsAre(std::pair<std::string, int64_t>{".b", 2},
                               std::pair<std::string, int64_t>{"index.html", 13},
                               std::pair<std::string, int64_t>{"sub/a.js", 3}));
  // The name itself is acceptable, so this failure comes from walking a folder that does not
  // exist.
  EXPECT_FALSE(Files(project.path, "missing"));
  // These fail on the name alone. "intro/sub" is a real folder here, yet it is refused because it
  // holds a separator.
  for (std::string bad : {"", ".", "..", "intro/sub", "../Motion"})
    EXPECT_FALSE(Files(project.path, bad)) << bad;
}

TEST(Poster, OnlyStarterNames) {
  auto poster = Poster("callout");
  ASSERT_TRUE(poster);
  ASSERT_GT(poster->size(), 3u);
  // A JPEG file starts with these three bytes, so this checks that the embedded poster is an image
  // of that kind and not just present.
  EXPECT_EQ(poster->substr(0, 3), "\xFF\xD8\xFF");
  // The first five break the naming rule for starters. "nosuch" obeys it and fails at the lookup,
  // and both ways must give the same kind of error.
  for (std::string bad : {"../callout", "../starters/callout", "Callout", "", "nosuch"}) {
    auto got = Poster(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().kind(), errs::Kind::notFound);
  }
}

TEST(Templates, TheStartersAsTheirRecordsSay) {
  struct Row {
    std::string title;
    double duration;
    std::vector<std::string> inputs, tags;
  };
  auto cards = std::vector<std::string>{"card1", "card2", "card3", "card4",
                                        "card5", "card6", "card7", "card8"};
  const std::map<std::string, Row> table = {
      {"callout", {"Callout", 3, {}, {"explainers", "software"}}},
      {"captions", {"Captions", 6, {}, {"social", "captions"}}},
      {"cards-3d", {"3D cards", 6, cards, {"photos", "3d"}}},
      {"chart-build", {"Chart build", 5, {}, {"data", "explainers"}}},
      {"end-card", {"End card", 4, {}, {"brand", "ending"}}},
      {"feature-list", {"Feature list", 5, {}, {"product", "explainers"}}},
      {"glow-field", {"Glow field", 8, {}, {"backgrounds"}}},
      {"host-world", {"World with host", 6, {"host"}, {"3d", "compositing"}}},
      {"kinetic-title", {"Kinetic title", 4, {}, {"titles", "hype"}}},
      {"lower-third", {"Lower third", 5, {}, {"names", "interviews"}}},
      {"parallax",
       {"Layered parallax",
        6,
        {"layer1", "layer2", "layer3", "layer4", "layer5", "layer6"},
        {"photos", "documentary"}}},
      {"product-turn", {"3D product turn", 6, {"screen"}, {"3d", "product"}}},
      {"stat", {"Stat", 3.5, {}, {"data", "hype"}}},
      {"title-card", {"Title card", 4, {}, {"titles", "film"}}},
      {"wipe", {"Wipe", 1, {}, {"transitions"}}},
  };
  auto list = Templates();
  // Stops here when a starter was added, removed or dropped for a bad record, before rows are
  // compared.
  ASSERT_EQ(list.size(), table.size());
  // With the next line, a spot check of the sort by name.
  EXPECT_EQ(list.front().name, "callout");
  EXPECT_EQ(list.back().name, "wipe");
  for (const auto& t : list) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(table.contains(t.name));
    const Row& row = table.at(t.name);
    EXPECT_EQ(t.title, row.title);
    EXPECT_EQ(t.duration, row.duration);
    EXPECT_EQ(t.inputs, row.inputs);
    EXPECT_EQ(t.tags, row.tags);
    EXPECT_FALSE(t.about.empty());
    // Params is null when the page has no block or a faulty one, so this also proves that each
    // starter's block parses.
    ASSERT_TRUE(t.params.is_object());
    // Every param is described and the order names each one once.
    std::set<std::string> ordered(t.order.begin(), t.order.end());
    // The set drops repeats, so equal sizes mean that no name stands twice in the block.
    EXPECT_EQ(ordered.size(), t.order.size());
    // Together with the lookups below, equal counts make the match complete in both directions: no
    // param lacks a place in the order.
    EXPECT_EQ(ordered.size(), t.params.size());
    for (const auto& name : t.order) {
      ASSERT_TRUE(t.params.contains(name)) << name;
      EXPECT_TRUE(t.params[name].contains("type")) << name;
      EXPECT_TRUE(t.params[name].contains("label")) << name;
      EXPECT_TRUE(t.params[name].contains("default")) << name;
    }
    EXPECT_TRUE(Poster(t.name)) << "no poster";
    // The inputs the page reads in plain calls are among those listed.
    auto pageText = EmbeddedBytes("starters/" + t.name + "/index.html");
    ASSERT_TRUE(pageText);
    // Checked in one direction, because InputRefs sees just the names written as literals; a page
    // that passes a variable may read inputs this loop cannot find.
    for (const auto& input : InputRefs(*pageText))
      EXPECT_NE(std::find(t.inputs.begin(), t.inputs.end(), input), t.inputs.end()) << input;
    EXPECT_THAT(*pageText, HasSubstr(R"(data-composition-id="main")"));
    // The duration stands in both the record and the page, and the two must agree: 3.5 for "stat"
    // has to appear in its page as 3.5.
    EXPECT_THAT(*pageText, HasSubstr(fmt::format(R"(data-duration="{}")", row.duration)));
  }
}

// Compares what the starters' pages refer to with what Libraries and Faces offer, so a renamed or
// removed file shows up under the name of the starter that needs it.
TEST(Starters, NameOnlyFilesTheSetHolds) {
  auto libraries = Libraries();
  auto faces = Faces();
  for (const auto& t : Templates()) {
    SCOPED_TRACE(t.name);
    std::string html(*EmbeddedBytes("starters/" + t.name + "/index.html"));
    // Libraries lists names ending in ".js", so a page naming an .mjs file would fail here even
    // though LibRefs finds it.
    for (const auto& lib : LibRefs(html))
      EXPECT_NE(std::find(libraries.begin(), libraries.end(), lib), libraries.end()) << lib;
    for (const auto& font : FontRefs(html))
      EXPECT_NE(std::find(faces.begin(), faces.end(), font), faces.end()) << font;
    // Nothing comes from a network or from outside the composition.
    for (std::string bad : {"http://", "https://", "//cdn", "../"})
      EXPECT_THAT(html, Not(HasSubstr(bad)));
  }
}

TEST(EmbeddedSet, LibrariesAndFontsAtTheirVersions) {
  EXPECT_THAT(Libraries(), ElementsAre("CustomEase.min.js", "MotionPathPlugin.min.js",
                                       "SplitText.min.js", "anime.min.js", "d3.min.js",
                                       "gsap.min.js", "lottie.min.js", "three.module.min.js"));
  auto faces = Faces();
  // Guards the fixed indexes below: 28 title faces at 0 to 27, then the two web fonts at 28 and
  // 29.
  ASSERT_EQ(faces.size(), 30u);
  EXPECT_EQ(faces[0], "Anton-Regular.ttf");
  EXPECT_TRUE(faces[27].ends_with(".ttf"));
  EXPECT_EQ(faces[28], "Geist.woff2");
  EXPECT_EQ(faces[29], "GeistMono.woff2");
  const std::map<std::string, std::string> versions = {
      {"lib/gsap.min.js", "GSAP 3.15.0"},  {"lib/SplitText.min.js", "3.15.0"},
      {"lib/CustomEase.min.js", "3.15.0"}, {"lib/MotionPathPlugin.min.js", "3.15.0"},
      {"lib/anime.min.js", "v4.5.0"},      {"lib/lottie.min.js", "5.13.0"},
      {"lib/d3.min.js", "7.9.0"},          {"lib/three.module.min.js", "\"186\""},
  };
  // Looks for each version as text inside the library's own bytes, so replacing a file without
  // updating this table fails the test.
  for (const auto& [path, version] : versions) {
    auto bytes = EmbeddedBytes(path);
    ASSERT_TRUE(bytes) << path;
    EXPECT_THAT(std::string(*bytes), HasSubstr(version)) << path;
  }
  // One module: it imports nothing beside it.
  EXPECT_THAT(std::string(*EmbeddedBytes("lib/three.module.min.js")), Not(HasSubstr("three.core")));
  for (std::string licence :
       {"lib/gsap.LICENSE.txt", "lib/three.LICENSE.txt", "lib/anime.LICENSE.txt",
        "lib/lottie.LICENSE.txt", "lib/d3.LICENSE.txt", "fonts/Geist.LICENSE.txt"})
    EXPECT_TRUE(EmbeddedBytes(licence)) << licence;
  // The WOFF2 format begins with this four-byte signature, so the entry must hold a real font of
  // that format.
  EXPECT_EQ(EmbeddedBytes("fonts/Geist.woff2")->substr(0, 4), "wOF2");
}

}  // namespace
}  // namespace tulvo::motion
