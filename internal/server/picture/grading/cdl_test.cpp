// CDLs of grades, and grade.cdl writing them through the op route of a real
// host, read back with pugixml.
#include "internal/server/picture/grading/cdl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/server/picture/grading/grade_fixture_test.h"

namespace tulvo::grading {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::json;
namespace fs = std::filesystem;

// Puts a grade on the clip in each case, even a default one, so the "none" row below tests a grade
// with nothing set, not a clip that lacks one.
engine::Clip graded(engine::Grade g, std::vector<engine::Secondary> nodes = {}) {
  engine::Clip c;
  c.id = "c4";
  c.src = "A001";
  c.grade.emplace(std::move(g));
  c.secondaries = std::move(nodes);
  return c;
}

// The expected numbers fix the arithmetic. Exposure 1 doubles the slope. Contrast 0.2 gives slope
// 1.2 and offset 0.5 · (1 - 1.2) = -0.1, turning about mid-grey 0.5. Lift 0.1 gives offset 0.1 and
// slope 1 - 0.1 = 0.9, gain 1 gives slope 2, and gamma 1 gives power 1 / (1 + 1) = 0.5. With gamma
// -1 that divisor would be zero; the 20 expected is 1 / 0.05.
TEST(CdlOf, TakesTheBalanceAndWheelsIntoSlopeOffsetAndPower) {
  struct Case {
    const char* name;
    engine::Grade g;
    std::array<double, 3> slope, offset, power;
    double sat;
  };
  engine::Grade exposure, contrast, gamma, sat, wheels;
  exposure.exposure = 1;
  contrast.contrast = 0.2;
  gamma.gamma = {-1, -1, -1};
  sat.saturation = 0.5;
  // Lift, gain and gamma each act on a different channel, so a value that leaked into a
  // neighbouring channel would show.
  wheels.lift = {0.1, 0, 0};
  wheels.gain = {0, 1, 0};
  wheels.gamma = {0, 0, 1};
  const Case cases[] = {
      {"none", {}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1},
      {"exposure 1", exposure, {2, 2, 2}, {0, 0, 0}, {1, 1, 1}, 1},
      {"contrast 0.2", contrast, {1.2, 1.2, 1.2}, {-0.1, -0.1, -0.1}, {1, 1, 1}, 1},
      {"gamma -1", gamma, {1, 1, 1}, {0, 0, 0}, {20, 20, 20}, 1},
      {"saturation 0.5", sat, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.5},
      {"wheels", wheels, {0.9, 2, 1}, {0.1, 0, 0}, {1, 1, 0.5}, 1},
  };
  for (const Case& c : cases) {
    const CDL cdl = cdlOf(graded(c.g));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(cdl.Slope[k], c.slope[k], 1e-12) << c.name << " " << k;
      EXPECT_NEAR(cdl.Offset[k], c.offset[k], 1e-12) << c.name << " " << k;
      EXPECT_NEAR(cdl.Power[k], c.power[k], 1e-12) << c.name << " " << k;
    }
    EXPECT_DOUBLE_EQ(cdl.Sat, c.sat) << c.name;
    EXPECT_TRUE(cdl.Lost.empty()) << c.name;
  }
  // The numbers are written with six decimals, and saturation 0.5 on the grade is 1.5 in the file
  // because the grade counts from 0 and the CDL from 1.
  EXPECT_THAT(cdlOf(graded(sat)).xml("A001_c4", ""),
              HasSubstr("<Saturation>1.500000</Saturation>"));
}

// The order of Lost matters because the export joins it into the warning text. The clip has two
// nodes but the message counts one, since a node that is off changes nothing in the picture.
TEST(CdlOf, ListsWhatItCannotCarryInOrder) {
  engine::Grade g;
  g.hue = 10;
  g.curves.emplace().m = {{0, 0.1}, {1, 0.9}};
  g.lut = "film.cube";
  engine::Secondary on, off;
  off.off = true;
  EXPECT_THAT(cdlOf(graded(g, {on, off})).Lost,
              ElementsAre("hue", "curves", "the LUT", "1 nodes after node 1"));
  // A node that is off is no loss even when it is all the clip has.
  EXPECT_TRUE(cdlOf(graded({}, {off})).Lost.empty());
}

// In "../../etc/x_c1" both ".." and both "/" turn into one "_" each, which makes the four leading
// underscores, while the single dot in "v1.2_c3" stays. The length 5 given to the string keeps the
// NUL inside it; without the length the string would end at "a\nb".
TEST(CcName, ReplacesSeparatorsClimbsAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"A001_c4", "A001_c4.cc"},    {"../../etc/x_c1", "____etc_x_c1.cc"},
      {"a\\b/c_c2", "a_b_c_c2.cc"}, {std::string("a\nb\0c", 5), "a_b_c.cc"},
      {"v1.2_c3", "v1.2_c3.cc"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(ccName(id), name) << id;
}

// Parsing the text back proves the escaping whole: a raw "<", "&" or quote would break the parse
// or change the value read.
TEST(CdlXml, EscapesTheIdAndDescription) {
  pugi::xml_document doc;
  const std::string text = ccFile({.id = "a<&\"b", .description = "x & <y>", .cdl = {}});
  ASSERT_TRUE(doc.load_string(text.c_str())) << text;
  EXPECT_STREQ(doc.child("ColorCorrection").attribute("id").value(), "a<&\"b");
  EXPECT_STREQ(doc.child("ColorCorrection").child_value("Description"), "x & <y>");
}

// Three clips back to back: c1 and c2 share a source, so only the clip id tells their shots apart,
// and c2 stays ungraded.
struct CdlExport : testing::Graded {
  std::string c1, c2, c3;
  void SetUp() override {
    Graded::SetUp();
    c1 = put("A001", 0, 10);
    c2 = put("A001", 10, 5);
    c3 = put("B002", 15, 5);
    grade(c1, {{"exposure", 1}});
    // Hue and the node that is on can't go into a CDL, so c3 is the clip that must raise a
    // warning; its second node is off and must not be counted.
    grade(c3, {{"contrast", 0.2}, {"hue", 5}},
          json::array({{{"grade", {{"temp", 0.1}}}}, {{"grade", {{"tint", 0.1}}}, {"off", true}}}));
  }
};

// The shot's element, checked against the grade it came from.
void expectShot(const pugi::xml_node& cc, const std::string& id, const char* description,
                const char* slope, const char* offset, const char* sat) {
  // The id is a std::string, so EXPECT_EQ compares text; the checks below have a char pointer on
  // both sides and need EXPECT_STREQ, or they would compare addresses.
  EXPECT_EQ(cc.attribute("id").value(), id);
  EXPECT_STREQ(cc.child_value("Description"), description);
  EXPECT_STREQ(cc.child("SOPNode").child_value("Slope"), slope);
  EXPECT_STREQ(cc.child("SOPNode").child_value("Offset"), offset);
  // No clip in this fixture sets gamma, so the power is 1 throughout and needs no parameter.
  EXPECT_STREQ(cc.child("SOPNode").child_value("Power"), "1.000000 1.000000 1.000000");
  EXPECT_STREQ(cc.child("SatNode").child_value("Saturation"), sat);
}

TEST_F(CdlExport, ACollectionOfTheGradedClipsInTheProjectFolder) {
  // A relative path lands in the project folder, the extension counts in capitals too, and without
  // a clips argument the export picks the graded clips itself.
  json env = op("grade.cdl", {{"path", "scene12.CCC"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const std::string file = (fs::path(dir) / "scene12.CCC").string();
  EXPECT_EQ(env["result"]["files"], json::array({file}));
  // c2 has no grade, so only the graded two are written.
  ASSERT_EQ(env["result"]["shots"].size(), 2u);
  EXPECT_EQ(env["result"]["shots"][0]["id"], "A001_" + c1);
  EXPECT_EQ(env["result"]["shots"][0]["slope"], json::array({2.0, 2.0, 2.0}));
  // The array is compared whole, so this also proves that c1, with exposure alone, raises no
  // warning.
  EXPECT_EQ(env["warnings"], json::array({c3 + ": a CDL can't carry hue, 1 nodes after node 1"}));

  const std::string text = server::testing::slurp(file);
  // The prefix is compared as text because a parser would hide the indentation. The ">" straight
  // after the id also shows that the namespace stands on the root and isn't repeated on each
  // correction.
  EXPECT_TRUE(
      text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">\n"
                       "  <ColorCorrection id=\"A001_" +
                       c1 + "\">\n    <Description>"))
      << text;
  EXPECT_TRUE(text.ends_with("</ColorCorrectionCollection>\n")) << text;
  // The mask leaves the nine read, write and execute bits: the owner may write, the others may
  // only read.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str())) << text;
  pugi::xml_node root = doc.child("ColorCorrectionCollection");
  EXPECT_STREQ(root.attribute("xmlns").value(), "urn:ASC:CDL:v1.01");
  // These nodes are handles into doc, so they can be used only while doc lives.
  std::vector<pugi::xml_node> shots(root.children("ColorCorrection").begin(),
                                    root.children("ColorCorrection").end());
  ASSERT_EQ(shots.size(), 2u);
  // The second number of the description is the frame after the clip's last: c1 starts at 0 and is
  // 10 long, c3 starts at 15 and is 5 long, hence 20.
  expectShot(shots[0], "A001_" + c1, "A001, record 0 to 10", "2.000000 2.000000 2.000000",
             "0.000000 0.000000 0.000000", "1.000000");
  expectShot(shots[1], "B002_" + c3, "B002, record 15 to 20", "1.200000 1.200000 1.200000",
             "-0.100000 -0.100000 -0.100000", "1.000000");
}

TEST_F(CdlExport, ADecisionListOfTheNamedClipsUngradedOnesAtRest) {
  const std::string file = tmp / "out.cdl";
  // The clips are named against their timeline order, and the decisions must follow the order of
  // the argument. Naming c2 also gets it written although it has no grade.
  json env = op("grade.cdl", {{"path", file}, {"clips", {c2, c1}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // When nothing is lost the key is missing altogether, not an empty list.
  EXPECT_FALSE(env.contains("warnings")) << env.dump();
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str()));
  pugi::xml_node root = doc.child("ColorDecisionList");
  EXPECT_STREQ(root.attribute("xmlns").value(), "urn:ASC:CDL:v1.01");
  std::vector<pugi::xml_node> decisions(root.children("ColorDecision").begin(),
                                        root.children("ColorDecision").end());
  ASSERT_EQ(decisions.size(), 2u);
  // An ungraded clip comes out as the identity: slope 1, offset 0, power 1 and saturation 1.
  expectShot(decisions[0].child("ColorCorrection"), "A001_" + c2, "A001, record 10 to 15",
             "1.000000 1.000000 1.000000", "0.000000 0.000000 0.000000", "1.000000");
  expectShot(decisions[1].child("ColorCorrection"), "A001_" + c1, "A001, record 0 to 10",
             "2.000000 2.000000 2.000000", "0.000000 0.000000 0.000000", "1.000000");
}

TEST_F(CdlExport, AnyOtherPathIsAFolderOfOneCorrectionAShot) {
  // Only .ccc and .cdl name a file, so "scene.xml" becomes a folder, and its missing parent "vfx"
  // is made with it.
  json env = op("grade.cdl", {{"path", "vfx/scene.xml"}, {"clips", {c1, c2}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const fs::path folder = fs::path(dir) / "vfx/scene.xml";
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(env["result"]["files"], json::array({(folder / ("A001_" + c1 + ".cc")).string(),
                                                 (folder / ("A001_" + c2 + ".cc")).string()}));
  // Both clips come from A001; were the ids equal, the second .cc would overwrite the first.
  EXPECT_NE(env["result"]["shots"][0]["id"], env["result"]["shots"][1]["id"]);
  for (const std::string& c : {c1, c2}) {
    pugi::xml_document doc;
    const std::string file = (folder / ("A001_" + c + ".cc")).string();
    ASSERT_TRUE(doc.load_file(file.c_str())) << file;
    pugi::xml_node cc = doc.child("ColorCorrection");
    EXPECT_EQ(cc.attribute("id").value(), "A001_" + c);
    // In a .cc file the correction is the root element, so it carries the namespace itself,
    // written after the id.
    EXPECT_STREQ(cc.attribute("xmlns").value(), "urn:ASC:CDL:v1.01");
    EXPECT_STREQ(cc.attribute("id").next_attribute().name(), "xmlns");
  }
}

TEST_F(CdlExport, RefusesWhatItCannotWrite) {
  struct Case {
    json args;
    const char* error;
  };
  // A plain file stands where the last two cases need a folder, so creating that folder has to
  // fail.
  std::ofstream(dir + "/taken") << "a file";
  const Case cases[] = {
      {{{"path", "x.ccc"}, {"clips", {"c99"}}}, "no clip c99"},
      {{{"path", "taken/x.ccc"}}, ""},
      {{{"path", "taken/folder"}}, ""},
  };
  for (const Case& c : cases) {
    json env = op("grade.cdl", c.args);
    EXPECT_EQ(env["status"], "error") << c.args.dump();
    // An empty error means that only the status is checked, as the message for a path that can't
    // be made may depend on the system.
    if (*c.error) {
      EXPECT_EQ(env["error"], c.error) << c.args.dump();
    }
  }
  // The unknown clip is refused before anything is written.
  EXPECT_FALSE(fs::exists(dir + "/x.ccc"));
  // The route's validation refuses an empty path first; a direct call too.
  server::OpCall call{.Srv = p->View, .Tl = tl, .Args = {{"path", ""}}};
  auto none = RunCDL(call);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "say where: a .ccc, a .cdl or a folder");
}

TEST_F(CdlExport, WithoutGradedClipsThereIsNothingToWrite) {
  // An empty grade counts as none. The call for c3 also clears its nodes, because grade() sends an
  // empty node list by default.
  grade(c1, json::object());
  grade(c3, json::object());
  json env = op("grade.cdl", {{"path", "none.ccc"}});
  EXPECT_EQ(env["error"], "no graded clips to write") << env.dump();
}

// Only the artist's page writes outside the project folder; a script's
// call is refused even where the gate before it let the path through.
TEST_F(CdlExport, OnlyThePageWritesOutsideTheProject) {
  const std::string outside = tmp / "elsewhere.ccc";
  // Calls the runner directly, past the route, so that each caller's context can be set by hand.
  auto run = [&](server::ToolCtx ctx) {
    server::OpCall call{
        .Srv = p->View, .Ctx = std::move(ctx), .Tl = tl, .Args = {{"path", outside}}};
    return RunCDL(call);
  };
  auto script = run({.Token = "script-token"});
  ASSERT_FALSE(script);
  EXPECT_THAT(script.error().message(), HasSubstr("only inside the project folder"));
  // Has to come before the allowed runs below, which create this very file.
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(run({.By = "agent"}));
  EXPECT_TRUE(run({.Run = "r1"}));  // the artist allowed the agent's turn when asked
  EXPECT_TRUE(run({}));
  EXPECT_TRUE(fs::exists(outside));
  // The same kind of caller may write inside the project: the limit is on the place, not on the
  // script.
  server::OpCall call{
      .Srv = p->View, .Ctx = {.Token = "t"}, .Tl = tl, .Args = {{"path", "mine.ccc"}}};
  EXPECT_TRUE(RunCDL(call));
  EXPECT_TRUE(fs::exists(dir + "/mine.ccc"));
}

}  // namespace
}  // namespace tulvo::grading
