/*
 * Checks the grade ops from three sides: the list of definitions, the engine commands that calls
 * lower to, and the calls refused before any command reaches the engine. The golden cases pair an
 * op and its JSON arguments with the exact command text and the engine's refusal, where an empty
 * last string means none. The expected text leans on what gradeCut() holds: c4 starts with a
 * grade, c5 with two secondaries and no grade. A change to that fixture therefore shows up as
 * changed commands here. The text that colourInputs() gives is pinned at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/grade_fixture_test.h"
#include "internal/engine/registry/grade_ops.h"
#include "internal/engine/registry/picture_fixture_test.h"

namespace tulvo::registry {
namespace {

using testing::checkGolden;
using testing::Golden;
using testing::gradeCut;
using testing::lowerCall;

// Position counts as well as presence: an op added, dropped or moved in gradeOps() fails here
// until the list below follows.
TEST(GradeOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  // The loop reads the definitions straight from gradeOps(), while the checks after it go through
  // ByName and so also need the ops to be in the registry.
  for (const auto& o : gradeOps()) {
    names.push_back(o.Name);
    // Node and version ops name the set command too. The op's name is streamed because the loop
    // would otherwise not say which one failed.
    EXPECT_EQ(o.Engine, "set") << o.Name;
    EXPECT_EQ(o.Interchange.at("edl"), "no") << o.Name;
  }
  EXPECT_THAT(names,
              ::testing::ElementsAre(
                  "grade.primary", "grade.wheels", "grade.curves", "grade.lut", "grade.reset",
                  "grade.copy", "grade.secondary_add", "grade.secondaries_clear", "grade.set",
                  "grade.node_add", "grade.node_set", "grade.node_connect", "grade.node_remove",
                  "grade.version_add", "grade.version_use", "grade.version_remove"));
  // ElementsAre fixes the order of the keyframable params too.
  EXPECT_THAT(ByName("grade.primary")->Keyframable,
              ::testing::ElementsAre("exposure", "contrast", "saturation", "temp", "tint", "hue"));
  EXPECT_TRUE(ByName("grade.wheels")->Keyframable.empty());
}

// A set carries the whole grade, so changing c4's exposure to 0.3 must repeat its saturation,
// curves and LUT. A null drops its field. Wheels become three numbers: [0.1] gives [0.1,0,0], and
// five values keep the first three. Curves go to channel m when none is named, and empty points
// remove that channel. An absent or null mix gives lut_mix 1. A copy makes one command per listed
// clip, in list order, even for the source itself. A new secondary is appended after n2 and n3,
// which must be sent again.
TEST(GradeOps, LowerToTheEngineCommands) {
  // c4's own grade as the fixture holds it, before the changed field.
  checkGolden(
      gradeCut(),
      {
          {"grade.primary", R"({"clip": "c5"})", R"({"op":"set","clip":"c5","grade":{}})", ""},
          {"grade.primary", R"({"clip": "c4", "exposure": 0.3})",
           R"({"op":"set","clip":"c4","grade":{"exposure":0.3,"saturation":-0.5,"curves":{"m":[[0,0],[1,0.9]]},"lut":"show.cube","lut_mix":1}})",
           ""},
          {"grade.primary", R"({"clip": "c4", "exposure": null, "hue": -20})",
           R"({"op":"set","clip":"c4","grade":{"saturation":-0.5,"hue":-20,"curves":{"m":[[0,0],[1,0.9]]},"lut":"show.cube","lut_mix":1}})",
           ""},
          {"grade.wheels", R"({"clip": "c5", "lift": [0.1]})",
           R"({"op":"set","clip":"c5","grade":{"lift":[0.1,0,0]}})", ""},
          {"grade.wheels", R"({"clip": "c5", "gain": [0.1, 0.2, 0.3, 0.4, 0.5], "lift": null})",
           R"({"op":"set","clip":"c5","grade":{"gain":[0.1,0.2,0.3]}})", ""},
          {"grade.curves", R"({"clip": "c4", "channel": "g", "points": [[0, 0.1], [1, 1]]})",
           R"({"op":"set","clip":"c4","grade":{"exposure":0.4,"saturation":-0.5,"curves":{"m":[[0,0],[1,0.9]],"g":[[0,0.1],[1,1]]},"lut":"show.cube","lut_mix":1}})",
           ""},
          {"grade.curves", R"({"clip": "c4", "points": []})",
           R"({"op":"set","clip":"c4","grade":{"exposure":0.4,"saturation":-0.5,"curves":{},"lut":"show.cube","lut_mix":1}})",
           ""},
          {"grade.lut", R"({"clip": "c5", "lut": "night.cube"})",
           R"({"op":"set","clip":"c5","grade":{"lut":"night.cube","lut_mix":1}})", ""},
          {"grade.lut", R"({"clip": "c4", "lut": "/luts/day.3dl", "mix": null})",
           R"({"op":"set","clip":"c4","grade":{"exposure":0.4,"saturation":-0.5,"curves":{"m":[[0,0],[1,0.9]]},"lut":"/luts/day.3dl","lut_mix":1}})",
           ""},
          {"grade.lut", R"({"clip": "c4", "lut": "day.cube", "mix": 0.8})",
           R"({"op":"set","clip":"c4","grade":{"exposure":0.4,"saturation":-0.5,"curves":{"m":[[0,0],[1,0.9]]},"lut":"day.cube","lut_mix":0.8}})",
           ""},
          {"grade.reset", R"({"clip": "c4"})", R"({"op":"set","clip":"c4","grade":{}})", ""},
          {"grade.copy", R"({"from": "c4", "clips": ["c5", "c4"]})",
           R"({"op":"set","clip":"c5","grade":{"exposure":0.4,"saturation":-0.5,"curves":{"m":[[0,0],[1,0.9]]},"lut":"show.cube","lut_mix":1}})"
           "\n"
           R"({"op":"set","clip":"c4","grade":{"exposure":0.4,"saturation":-0.5,"curves":{"m":[[0,0],[1,0.9]]},"lut":"show.cube","lut_mix":1}})",
           ""},
          {"grade.copy", R"({"from": "c8", "clips": ["c4"]})",
           R"({"op":"set","clip":"c4","grade":{}})", ""},
          {"grade.secondary_add",
           R"({"clip": "c5", "grade": {"temp": -0.2}, "key": {"hue": 210}, "invert": true})",
           R"({"op":"set","clip":"c5","secondaries":[{"grade":{"temp":0.1},"label":"n2"},{"grade":{"temp":0.2},"label":"n3"},{"grade":{"temp":-0.2},"key":{"hue":210},"invert":true}]})",
           ""},
          {"grade.secondaries_clear", R"({"clip": "c8"})",
           R"({"op":"set","clip":"c8","secondaries":[]})", ""},
          // The engine's own refusals come back as they are: a gamma the op
          // allows and the engine does not, a locked track, sound only, an
          // unknown target, a curve that runs back.
          {"grade.wheels", R"({"clip": "c5", "gamma": [-0.95, 0, 0]})",
           R"({"op":"set","clip":"c5","grade":{"gamma":[-0.95,0,0]}})", "gamma is -0.9 to 4"},
          {"grade.primary", R"({"clip": "c6", "exposure": 1})",
           R"({"op":"set","clip":"c6","grade":{"exposure":1}})", "track V3 is locked"},
          {"grade.primary", R"({"clip": "c7", "exposure": 1})",
           R"({"op":"set","clip":"c7","grade":{"exposure":1}})",
           "src beach_01 on A1 has no picture"},
          {"grade.reset", R"({"clip": "c9"})", R"({"op":"set","clip":"c9","grade":{}})",
           "no clip c9"},
          {"grade.copy", R"({"from": "c8", "clips": ["c5", "c9"]})",
           R"({"op":"set","clip":"c5","grade":{}})"
           "\n"
           R"({"op":"set","clip":"c9","grade":{}})",
           "no clip c9"},
          {"grade.curves", R"({"clip": "c5", "points": [[0.5, 0], [0.2, 1]]})",
           R"({"op":"set","clip":"c5","grade":{"curves":{"m":[[0.5,0],[0.2,1]]}}})",
           "a curve's points run left to right, each 0 to 1"},
      });
}

// What the op itself refuses, in validation or while lowering.
TEST(GradeOps, RefusedBeforeTheEngine) {
  // The error is compared as a whole message, so rewording a refusal means changing its case here.
  struct Case {
    const char* op;
    const char* args;
    const char* error;
  };
  // c9 is in no track of the cut. A curve point needs exactly two entries, so [0.5] and [0.5, 0.5,
  // 1] both fail, the second one although the point before it is good. The wrong types are
  // reported in two ways: the points error writes the path with empty brackets, the masks error
  // gives the index.
  for (const Case& c : {
           Case{"grade.primary", R"({"clip": "c9", "exposure": 1})", "no clip c9"},
           Case{"grade.copy", R"({"from": "c9", "clips": ["c4"]})", "no clip c9"},
           Case{"grade.curves", R"({"clip": "c4", "points": [[0.5]]})",
                "points are [[in, out], …]"},
           Case{"grade.curves", R"({"clip": "c4", "points": [[0, 0], [0.5, 0.5, 1]]})",
                "points are [[in, out], …]"},
           Case{"grade.curves", R"({"clip": "c4", "points": [["a", 1]]})",
                R"(grade.curves.points[][] is a number, not "a")"},
           Case{"grade.secondary_add", R"({"clip": "c4", "grade": {}, "masks": [{"shape": 1}]})",
                "masks[0].shape: want a text, not a number"},
       }) {
    auto got = lowerCall(gradeCut(), c.op, c.args);
    // This must be an ASSERT, since a successful result has no error for the next line to read. It
    // ends the test, so later cases don't run after a failure.
    ASSERT_FALSE(got) << c.op << " " << c.args;
    EXPECT_EQ(got.error().message(), c.error) << c.op << " " << c.args;
  }
}

// Only the start, one middle entry and the end are pinned, so spaces can be added between them
// without touching this test.
TEST(GradeOps, ColourInputsNameEachSpaceAndItsMaker) {
  const std::string text = colourInputs();
  EXPECT_THAT(text,
              ::testing::StartsWith("rec709 (Rec.709), rec709_display (Rec.709 (as shown)), "));
  // The commas on both sides show that the entry stands whole between two neighbours.
  EXPECT_THAT(text, ::testing::HasSubstr(", arri_logc4 (ARRI LogC4 / AWG4), "));
  // The text has to stop at the closing bracket, so a trailing separator would fail.
  EXPECT_THAT(text, ::testing::EndsWith(", acescct (ACES ACEScct)"));
}

}  // namespace
}  // namespace tulvo::registry
