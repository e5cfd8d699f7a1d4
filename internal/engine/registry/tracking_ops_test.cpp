/*
 * Checks the tracking operations at three depths: how they are defined, which engine command they
 * lower to, and what is refused before any command exists. The golden rows pair a call with its
 * command JSON and a message, which is empty where the edit should apply. The tests that need a
 * timeline share one two-clip cut, and the golden rows also get a table with one sized source.
 * Three operations edit clip animation; the other three only read sources, so they must validate
 * and then refuse to lower. Several expected messages quote frames and names from the fixture, so
 * a change to the cut changes them too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/picture_fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/schema.h"
#include "internal/engine/registry/search.h"

namespace tulvo::registry {
namespace {

using testing::commandsJSON;
using ::testing::ElementsAre;
using testing::Golden;
using testing::lowerCall;

// The footage the examples track has a picture size, which follow needs.
engine::Sources footage() {
  // The name has to stay the one c4 plays in trackingCut, since the picture size set below is
  // found through it.
  engine::Source shoot = engine::testing::sourceOf("shoot", 3000);
  shoot.w = 1920;
  shoot.h = 1080;
  return engine::testing::tableOf({shoot});
}

// c4, a handheld take from its first frame on V1 (0–96); c11, the logo
// pinned over it on V2 (0–48).
engine::Timeline trackingCut() {
  using namespace engine::testing;
  // The logo is a title with an empty source, so it has no footage of its own to track. The rows
  // that pin or mask it therefore pass c4 as plate, and the text set here comes back in the
  // refusal of mask:2.
  engine::Clip logo = clipOn("c11", "V2", 0, 48, 0, "");
  logo.title.emplace().text = "Logo";
  // c4 starts at source frame 0 and runs 96 frames, so it shows source frames 0 to 95. The
  // stabilize row whose only point is at 400 relies on exactly that range to be refused.
  return timelineOf({trackOf("V1"), trackOf("V2")}, {clipOn("c4", "V1", 0, 96, 0, "shoot"), logo});
}

// As the golden tables of the other domains, applied with the footage's
// sources.
void checkTracking(const std::vector<Golden>& table) {
  checkGolden(trackingCut(), table, footage());
}

// ElementsAre compares order and count as well as names, so a new tracking operation has to be
// added here at its place in the list.
TEST(TrackingOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  // The names come straight from trackingOps(), while the loops below go through ByName, so the
  // test also proves that the operations are reachable in the registry.
  for (const auto& o : trackingOps()) names.push_back(o.Name);
  EXPECT_THAT(names, ElementsAre("track.apply", "track.stabilize", "track.follow", "track.region",
                                 "track.shake", "track.subject"));
  // The edits: no Call, an undo step, the timeline read and only clip animation written.
  for (const char* name : {"track.apply", "track.stabilize", "track.follow"}) {
    SCOPED_TRACE(name);
    OpRef o = ByName(name);
    // The assertion has to stop the test here, because the lines after it look through the
    // reference.
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->Call);
    EXPECT_EQ(o->Permission, "draft");
    EXPECT_TRUE(o->Undo);
    EXPECT_THAT(o->Reads, ElementsAre("timeline"));
    EXPECT_THAT(o->Writes, ElementsAre("clips.anim"));
    EXPECT_EQ(o->Interchange, interchangeOf("ours"));
  }
  // The readings are the mirror image: they are calls, leave no undo step, read sources and write
  // nothing. Their permission is still draft, the same as for the edits.
  for (const char* name : {"track.region", "track.shake", "track.subject"}) {
    SCOPED_TRACE(name);
    OpRef o = ByName(name);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->Call);
    EXPECT_EQ(o->Permission, "draft");
    EXPECT_FALSE(o->Undo);
    EXPECT_THAT(o->Reads, ElementsAre("sources"));
    EXPECT_TRUE(o->Writes.empty());
    EXPECT_EQ(o->Interchange, interchangeOf("none"));
  }
  // A reading publishes its defaults.
  EXPECT_EQ(ByName("track.region")->param("mode")->Default, "similarity");
  // A default is only published in the definition. ReadingsValidateAndLowerToNothing holds the
  // other half, that validation does not write it into the arguments.
  EXPECT_EQ(ByName("track.shake")->param("smooth")->Default, 1);
}

// A row with a message still carries a command: the call lowers, and the refusal comes when the
// engine applies it. The command's name need not repeat the operation's, as track.stabilize lowers
// to stabilize and track.follow to follow.
TEST(TrackingOps, EditsLowerToOneCommandOfTheirName) {
  checkTracking({
      // The example's path has no corners, which a pin needs.
      {"track.apply",
       R"({"clip": "c11", "path": [{"in": 0, "x": 0.1, "y": 0.02}], "target": "pin", "plate": "c4"})",
       R"({"op":"track_apply","clip":"c11","path":[{"in":0,"x":0.1,"y":0.02}],"target":"pin","plate":"c4"})",
       "pin needs a path with corners, from track.region"},
      {"track.apply",
       R"({"clip": "c11", "path": [{"in": 0, "x": 0, "y": 0, "corners": [0.4, 0.2, 0.6, 0.2, 0.6, 0.4, 0.4, 0.4]}, {"in": 48, "x": 0, "y": 0, "corners": [0.5, 0.2, 0.7, 0.2, 0.7, 0.4, 0.5, 0.4]}], "target": "pin", "plate": "c4"})",
       R"({"op":"track_apply","clip":"c11","path":[{"in":0,"x":0,"y":0,"corners":[0.4,0.2,0.6,0.2,0.6,0.4,0.4,0.4]},{"in":48,"x":0,"y":0,"corners":[0.5,0.2,0.7,0.2,0.7,0.4,0.5,0.4]}],"target":"pin","plate":"c4"})",
       ""},
      {"track.apply",
       R"({"clip": "c4", "path": [{"in": 0, "x": 0, "y": 0, "s": 1}, {"in": 95, "x": 0.1, "y": 0, "s": 1.2, "rot": 4}], "target": "similarity"})",
       R"({"op":"track_apply","clip":"c4","path":[{"in":0,"x":0,"y":0,"s":1},{"in":95,"x":0.1,"y":0,"s":1.2,"rot":4}],"target":"similarity"})",
       ""},
      // The target goes as it is; the engine reads the mask's number.
      {"track.apply",
       R"({"clip": "c11", "path": [{"in": 0, "x": 0.1, "y": 0.02}], "target": "mask:2", "plate": "c4"})",
       R"({"op":"track_apply","clip":"c11","path":[{"in":0,"x":0.1,"y":0.02}],"target":"mask:2","plate":"c4"})",
       "the title “Logo” on V2 has no mask 2"},
      {"track.stabilize", R"({"clip": "c4", "path": [{"in": 0, "x": 0, "y": 0}]})",
       R"({"op":"stabilize","clip":"c4","path":[{"in":0,"x":0,"y":0}]})", ""},
      {"track.stabilize", R"({"clip": "c4", "path": [{"in": 0, "x": 0.01, "y": 0}], "zoom": 4})",
       R"({"op":"stabilize","clip":"c4","path":[{"in":0,"x":0.01,"y":0}],"zoom":4})", ""},
      {"track.stabilize", R"({"clip": "c4", "path": [{"in": 400, "x": 0, "y": 0}]})",
       R"({"op":"stabilize","clip":"c4","path":[{"in":400,"x":0,"y":0}]})",
       "the path covers source frames 400–400, but shoot on V1 shows frames 0–95 of shoot here: "
       "track the frames this clip shows, or pass plate=<the clip whose footage was tracked>"},
      {"track.follow",
       R"({"clip": "c4", "path": [{"in": 0, "x": 0.1, "y": 0}, {"in": 48, "x": -0.05, "y": 0}]})",
       R"({"op":"follow","clip":"c4","path":[{"in":0,"x":0.1,"y":0},{"in":48,"x":-0.05,"y":0}]})",
       ""},
      {"track.follow", R"({"clip": "c4", "path": [{"in": 0, "x": 0.1, "y": 0}], "scale": 10})",
       R"({"op":"follow","clip":"c4","scale":10,"path":[{"in":0,"x":0.1,"y":0}]})", ""},
  });
}

// These calls never yield a command. Most are stopped by the declared params, and one by the
// conversion of its path into the command.
TEST(TrackingOps, TheRegistryRefusesBeforeLowering) {
  struct Case {
    const char* op;
    const char* args;
    const char* msg;
  };
  // One timeline serves all the cases, as a refused call has nothing to apply to it.
  const engine::Timeline t = trackingCut();
  // The empty paths are deliberate input: a list without items passes its check, so the zoom or
  // scale is what gets refused. Both sides of a range are tried, such as 0.5 and 5 for a zoom of 1
  // to 4.
  for (const Case& c : {
           Case{"track.apply", R"({"clip": "c11", "path": [{"in": 0, "x": 0, "y": 0}]})",
                "track.apply needs target (position, similarity, pin or mask:<n>)"},
           Case{"track.apply", R"({"clip": "c11", "path": [3], "target": "pin"})",
                "track.apply.path[] is an object, not 3"},
           Case{"track.stabilize", R"({"clip": "c4", "path": [], "zoom": 5})",
                "track.stabilize.zoom is 1 to 4, not 5"},
           Case{"track.stabilize", R"({"clip": "c4", "path": [], "zoom": 0.5})",
                "track.stabilize.zoom is 1 to 4, not 0.5"},
           Case{"track.follow", R"({"clip": "c4", "path": [], "scale": 11})",
                "track.follow.scale is 1 to 10, not 11"},
           Case{"track.follow", R"({"clip": "c4", "path": [], "scale": 0.5})",
                "track.follow.scale is 1 to 10, not 0.5"},
           // A point whose in is not a whole frame does not fit the command.
           Case{"track.apply",
                R"({"clip": "c4", "path": [{"in": 0.5, "x": 0, "y": 0}], "target": "pin"})", ""},
           Case{"track.region", R"({"src": "street_02", "to": 96})",
                "track.region needs from (First source frame)"},
           Case{"track.region", R"({"src": "street_02", "from": 0})",
                "track.region needs to (Last source frame)"},
           Case{"track.shake", R"({"src": "walk_01", "from": 0})",
                "track.shake needs to (Last frame)"},
           Case{"track.region", R"({"src": "street_02", "from": 0, "to": 96, "mode": "box"})",
                "track.region.mode is one of move, similarity, planar, not \"box\""},
           Case{"track.subject", R"({"src": "dance_01", "color": "red"})",
                "track.subject.color is a colour as #rrggbb, not \"red\""},
           Case{"track.subject", R"({"src": "dance_01", "color": "none"})",
                "track.subject.color is a colour as #rrggbb, not \"none\""},
       }) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    auto got = lowerCall(t, c.op, c.args);
    ASSERT_FALSE(got);
    // An empty msg selects the looser check. Only the prefix is held there, because the rest of
    // that text is the conversion's own wording and not the registry's.
    if (*c.msg)
      EXPECT_EQ(got.error().message(), c.msg);
    else
      EXPECT_THAT(got.error().message(), ::testing::StartsWith("track_apply: "));
  }
}

// Readings pass the registry's checks and go to a runner: none lowers.
TEST(TrackingOps, ReadingsValidateAndLowerToNothing) {
  // No message is listed, since the expected refusal is built from the operation's name.
  struct Case {
    const char* op;
    const char* args;
  };
  const engine::Timeline t = trackingCut();
  for (
      const Case& c : {
          Case{
              "track.region",
              R"({"src": "street_02", "from": 0, "to": 96, "x": 0.52, "y": 0.35, "w": 0.1, "h": 0.08})"},
          // No range is declared: the runner judges these.
          Case{
              "track.region",
              R"({"src": "street_02", "from": 0, "to": 96, "x": 1.5, "corners": [-1, 0, 2, 0, 2, 1, 0, 1]})"},
          Case{"track.region", R"({"src": "street_02", "from": 0, "to": 96, "mode": "planar"})"},
          Case{"track.shake", R"({"src": "walk_01", "from": 0, "to": 120})"},
          Case{"track.subject", R"({"src": "dance_01"})"},
          Case{"track.subject", R"({"src": "dance_01", "color": "#C0262D"})"},
      }) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    OpRef op = ByName(c.op);
    ASSERT_TRUE(op);
    Args a = nlohmann::json::parse(c.args);
    // Validate takes the arguments by reference and may rewrite them, so a copy is needed to show
    // that it left these alone.
    const Args given = a;
    EXPECT_EQ(op->Validate(a), std::nullopt);
    EXPECT_EQ(a, given) << "the registry put a default in";
    // Lower is called directly on arguments that have already passed, so the refusal can only be
    // about lowering and not about a param.
    auto lowered = op->Lower(t, footage(), a);
    ASSERT_FALSE(lowered);
    EXPECT_EQ(lowered.error().message(), std::string(c.op) + " is not an edit of the timeline");
  }
}

// Only the first hit is held, so the order of the rest may change. The last query surrounds the
// word with others, which must not push the operation off the top.
TEST(TrackingOps, SearchFindsStabilisingInEitherSpelling) {
  for (const char* query : {"stabilise", "stabilize", "stabilise the shaky shot"}) {
    auto found = SearchOps(query);
    // front() on an empty result is undefined, so this has to stop the test first.
    ASSERT_FALSE(found.empty()) << query;
    EXPECT_EQ(found.front()->Name, "track.stabilize") << query;
  }
}

}  // namespace
}  // namespace tulvo::registry
