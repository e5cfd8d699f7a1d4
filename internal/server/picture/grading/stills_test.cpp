// The grade gallery through the op route and the picture route of a real
// host over real media.
#include "internal/server/picture/grading/stills.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/server/picture/grading/grade_fixture_test.h"

namespace tulvo::grading {
namespace {

using ::testing::HasSubstr;
using testing::json;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// A still with neither grade nor nodes; a test that wants them adds them.
engine::Still kept(std::string id, std::string name) {
  engine::Still s;
  s.id = std::move(id);
  s.name = std::move(name);
  return s;
}

// Every test starts with three clips that follow each other over frames 100 to 129 and with three
// stills already in the gallery. Only c1 carries a grade and a node, so c2 and c3 show what a
// still adds and c1 shows what one takes away.
struct Gallery : testing::Graded {
  std::string c1, c2, c3;
  // The highest number in use is 7 while there are three stills, so a new still named still8
  // proves the number follows the highest id and not the count.
  std::vector<engine::Still> stillsBefore() override {
    engine::Still night = kept("still7", "night");
    night.grade.emplace().exposure = -0.5;
    night.nodes.emplace_back().label = "sky";
    // An id no picture route would serve, as a hand-edited file may hold.
    return {kept("still1", "day"), night, kept("../x", "climber")};
  }
  void SetUp() override {
    Graded::SetUp();
    c1 = put("A001", 100, 10);
    c2 = put("B002", 110, 10);
    c3 = put("A001", 120, 10);
    grade(c1, {{"saturation", 0.3}},
          json::array({{{"grade", {{"temp", 0.2}}}, {"label", "warm"}}}));
  }
  std::optional<engine::Still> still(const std::string& key) { return e->Still(key); }
};

// With no "at" and no name the save falls back on 100 + 10 / 2 = 105 and on a name made from the
// number.
TEST_F(Gallery, SavingKeepsTheGradeAndAPictureOfTheMiddleFrameUnderTheNextNumber) {
  json env = op("grade.still_save", {{"clip", c1}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& r = env["result"];
  EXPECT_EQ(r["id"], "still8");
  EXPECT_EQ(r["name"], "Still 8");
  EXPECT_EQ(r["at"], 105);
  EXPECT_EQ(r["from"], "A001");
  EXPECT_EQ(r["timeline"], tl);
  EXPECT_EQ(r["grade"], json({{"saturation", 0.3}}));
  EXPECT_EQ(r["nodes"][0]["label"], "warm");
  // The clock can't be foretold, so only the shape is checked: date, eight characters of time,
  // then an offset such as +02:00 or a Z.
  EXPECT_THAT(r["made"].get<std::string>(),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}([+-][0-9:]{5}|Z)"));
  ASSERT_EQ(env["images"].size(), 1u);
  EXPECT_FALSE(env.contains("warnings"));
  ASSERT_TRUE(still("still8"));
  EXPECT_EQ(still("still8")->at, 105);

  const std::string jpeg = server::testing::slurp(dir + "/Stills/still8.jpg");
  // These three bytes open every JPEG file.
  EXPECT_THAT(jpeg, StartsWith("\xFF\xD8\xFF"));
  EXPECT_EQ(fs::status(dir + "/Stills/still8.jpg").permissions() & fs::perms::all, fs::perms(0644));
  // Both spellings must give the same file, since the route drops the suffix before it looks for
  // the id.
  for (const char* path : {"/api/stills/still8", "/api/stills/still8.jpg"}) {
    auto res = get(path);
    EXPECT_EQ(res.result_int(), 200) << path;
    EXPECT_EQ(res.body(), jpeg) << path;
    EXPECT_EQ(server::testing::Field(res, "Cache-Control"), "max-age=86400") << path;
    EXPECT_EQ(server::testing::Field(res, "Content-Type"), "image/jpeg") << path;
  }

  // A name of its own doesn't stop the count: the second save is still9.
  json named = op("grade.still_save", {{"clip", c2}, {"at", 112}, {"name", "dusk"}});
  ASSERT_EQ(named["status"], "ok") << named.dump();
  EXPECT_EQ(named["result"]["id"], "still9");
  EXPECT_EQ(named["result"]["name"], "dusk");
  EXPECT_EQ(named["result"]["at"], 112);
  // c2 was never graded, and a missing grade is left out of the record instead of being written as
  // an empty one.
  EXPECT_FALSE(named["result"].contains("grade"));
}

TEST_F(Gallery, AFrameOutsideTheClipIsRefusedAndNothingKept) {
  // The clip's last frame is 100 + 10 - 1 = 109, so 110 is the first one outside. The check comes
  // before anything is added or written, hence no Stills folder either.
  json env = op("grade.still_save", {{"clip", c1}, {"at", 110}});
  EXPECT_EQ(env["error"], "frame 110 isn't in " + c1 + " (frames 100 to 109)") << env.dump();
  EXPECT_FALSE(still("still8"));
  EXPECT_FALSE(fs::exists(dir + "/Stills"));
}

// The still is saved before its picture: a picture that can't be written
// keeps the still and says so.
TEST_F(Gallery, APictureNotWrittenIsAWarningAndTheStillStays) {
  // A plain file in the folder's place makes MakeDirs fail, which happens after the still is
  // added. The unnamed stream closes at the end of this statement, so the file is there before the
  // op runs.
  std::ofstream(dir + "/Stills") << "a file where the folder goes";
  json env = op("grade.still_save", {{"clip", c1}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  ASSERT_EQ(env["warnings"].size(), 1u) << env.dump();
  EXPECT_THAT(env["warnings"][0].get<std::string>(),
              StartsWith("stills: couldn't keep the picture of still still8: "));
  EXPECT_TRUE(still("still8"));
}

TEST_F(Gallery, ThePictureRouteServesOnlyPlainIds) {
  // Each id fails in StillFile: "..jpg" loses its suffix and leaves ".", "a.b" holds a dot, and
  // %5C decodes to a backslash.
  for (const char* path : {"/api/stills/..jpg", "/api/stills/a.b", "/api/stills/a%5Cb"}) {
    auto res = get(path);
    EXPECT_EQ(res.result_int(), 404) << path;
    EXPECT_THAT(res.body(), HasSubstr("no still")) << path;
  }
  // A climbing path is cleaned before any route sees it.
  EXPECT_EQ(get("/api/stills/..").result_int(), 404);
  // The percent-coded form of ../project.tulvo, which must give neither the file nor any of its
  // text.
  auto climb = get("/api/stills/%2E%2E%2Fproject.tulvo");
  EXPECT_EQ(climb.result_int(), 404);
  EXPECT_THAT(climb.body(), ::testing::Not(HasSubstr("Grades")));
  // still3 is a plain id, so it passes StillFile and the 404 comes from serving a file that isn't
  // there, which is why the body differs from "no still".
  auto missing = get("/api/stills/still3");
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(missing.body(), "404 page not found\n");
}

// The clips are given against their timeline order, and one history entry titled after the still
// is looked for.
TEST_F(Gallery, ApplyingLandsOneGradeSetPerClipInOrder) {
  json env = op("grade.still_apply", {{"still", "night"}, {"clips", {c3, c2}}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(clip(c3).grade->exposure, -0.5);
  ASSERT_EQ(clip(c2).secondaries.size(), 1u);
  EXPECT_EQ(clip(c2).secondaries[0].label, "sky");
  auto h = e->History(tl, 0);
  ASSERT_TRUE(h);
  EXPECT_THAT(jsonform::toJSON(*h), HasSubstr("Grade from night"));

  // A still without a grade takes node 1 off, and its nodes with it.
  json day = op("grade.still_apply", {{"still", "still1"}, {"clips", {c1}}});
  ASSERT_EQ(day["status"], "ok") << day.dump();
  EXPECT_FALSE(clip(c1).grade);
  EXPECT_TRUE(clip(c1).secondaries.empty());
}

TEST_F(Gallery, ApplyingReadsOnlyTheTextItemsOfClips) {
  // Calls the handler directly with a mixed list: the 7 is skipped and the two clip ids still get
  // the grade.
  server::OpCall call{
      .Srv = p->View, .Tl = tl, .Args = {{"still", "night"}, {"clips", json::array({7, c2, c3})}}};
  auto landed = RunStillApply(call);
  ASSERT_TRUE(landed) << landed.error().message();
  EXPECT_EQ(clip(c2).grade->exposure, -0.5);
  EXPECT_EQ(clip(c3).grade->exposure, -0.5);

  EXPECT_EQ(gradeSet(c2, nullptr, {}).Args,
            (registry::Args{{"clip", c2}, {"grade", json::object()}, {"nodes", json::array()}}));
}

TEST_F(Gallery, ApplyingNeedsAStillAndClips) {
  json unknown = op("grade.still_apply", {{"still", "noon"}, {"clips", {c1}}});
  EXPECT_EQ(unknown["error"], "no still noon");
  EXPECT_EQ(unknown["hint"], "grade.stills lists them");
  // The list isn't empty but holds no text, so it must end in the same error as a list with
  // nothing in it.
  server::OpCall call{.Srv = p->View, .Tl = tl, .Args = {{"still", "night"}, {"clips", {1, 2}}}};
  auto none = RunStillApply(call);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "say the clips to lay night on");
}

// The key is the name "Still 8" while the file is still8.jpg, so the picture has to be found
// through the stored id. The second still shows that other pictures stay.
TEST_F(Gallery, RemovingByNameTakesTheStillAndThePictureNamedByItsId) {
  ASSERT_EQ(op("grade.still_save", {{"clip", c1}})["status"], "ok");
  ASSERT_TRUE(fs::exists(dir + "/Stills/still8.jpg"));
  ASSERT_EQ(op("grade.still_save", {{"clip", c1}, {"name", "keep"}})["status"], "ok");

  json env = op("grade.still_remove", {{"still", "Still 8"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(env["result"], json({{"removed", "still8"}}));
  EXPECT_FALSE(still("still8"));
  EXPECT_FALSE(fs::exists(dir + "/Stills/still8.jpg"));
  EXPECT_TRUE(fs::exists(dir + "/Stills/still9.jpg"));

  // The first removal took the record, so a second one is an error and not a silent success.
  json again = op("grade.still_remove", {{"still", "still8"}});
  EXPECT_EQ(again["error"], "no still still8");
  EXPECT_EQ(again["hint"], "grade.stills lists them");
}

// A still whose stored id spells a path leaves the gallery, and no file
// that path names is deleted.
TEST_F(Gallery, RemovingAStillWithAPathForAnIdDeletesNoFile) {
  // The folder must exist, or Stills/../x.jpg would not resolve and the test would pass even if
  // the path were used.
  fs::create_directories(dir + "/Stills");
  std::ofstream(dir + "/x.jpg") << "not a still";
  json env = op("grade.still_remove", {{"still", "climber"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_FALSE(still("../x"));
  EXPECT_TRUE(fs::exists(dir + "/x.jpg"));
}

TEST_F(Gallery, TheListIsTheProjectsStills) {
  json env = op("grade.stills", json::object());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  ASSERT_EQ(env["result"]["stills"].size(), 3u);
  // The list keeps the project's order, so still7 comes second.
  EXPECT_EQ(env["result"]["stills"][1]["id"], "still7");
  EXPECT_EQ(env["result"]["stills"][1]["grade"], json({{"exposure", -0.5}}));
}

TEST(StillFile, IsInTheStillsFolderForPlainIdsOnly) {
  EXPECT_EQ(StillFile("/p", "still3"), "/p/Stills/still3.jpg");
  // The last id is built with its length, as otherwise it would end at the NUL and become the
  // valid id "a".
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "s.jpg", std::string("a\0b", 3)})
    EXPECT_FALSE(StillFile("/p", id)) << id;
}

}  // namespace
}  // namespace tulvo::grading
