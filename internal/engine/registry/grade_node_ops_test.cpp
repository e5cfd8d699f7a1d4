/*
 * Checks the node and version ops at three depths: the command each call lowers to, the state
 * after a run of edits through the engine, and the calls refused before any command is made. All
 * three start from the cut that gradeCut() builds, so the expected strings, clip labels and node
 * counts depend on what that fixture holds. The first and last tests judge each call against the
 * untouched cut, while the middle one feeds each result into the next step. Error texts are
 * compared as well, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/grade_fixture_test.h"
#include "internal/engine/registry/grade_ops.h"
#include "internal/engine/registry/picture_fixture_test.h"

namespace tulvo::registry {
namespace {

using testing::applyCall;
using testing::checkGolden;
using testing::gradeCut;
using testing::lowerCall;

// Each row holds an op, its arguments, the expected command and the engine's expected refusal,
// which is "" when the command is accepted. Values equal to a default are left out of the command:
// mix 1 and mode serial vanish from the expected nodes, while mix 0.25 stays.
TEST(GradeNodeOps, LowerToTheEngineCommands) {
  // c4's grade and nodes as the fixture holds them, and its version A
  // refreshed from what it shows.
  const std::string g4 =
      R"({"exposure":0.4,"saturation":-0.5,"curves":{"m":[[0,0],[1,0.9]]},"lut":"show.cube","lut_mix":1})";
  // Node 2 of c4. It has no mode, which stands for serial.
  const std::string sky =
      R"({"grade":{"temp":-0.3},"key":{"hue":210,"hue_width":25},"label":"sky"})";
  // Node 3 of c4. It carries both a key and a mask, so the row that sets key to null can show that
  // the mask, mode and label survive.
  const std::string skin =
      R"({"grade":{"temp":0.1},"key":{"hue":25,"hue_width":20},"masks":[{"shape":"rect","w":0.5,"h":0.5}],"mode":"parallel","label":"skin"})";
  // Node 4 of c4. Its mix of 0.5 lets a row set mix to 1 and see the field disappear.
  const std::string warm = R"({"grade":{"temp":0.2},"mix":0.5,"label":"warm"})";
  // The order matters: list index 0 is node 2, so swapping these pieces would change which node
  // every numbered row for c4 refers to.
  const std::string nodes = "[" + sky + "," + skin + "," + warm + "]";
  // The fixture stores version A with exposure 0.1, as the row that removes B shows. Finding g4's
  // 0.4 here instead proves that A was refreshed from the clip before being written.
  const std::string shownA = R"({"name":"A","grade":)" + g4 + R"(,"nodes":)" + nodes + "}";
  // Rows do not build on each other. Those for c5 cover where an added node lands: at the end by
  // default, first with at 2, and at the end again with at 9. The rows for version_remove differ
  // in one point: removing A, which is shown, also clears the version name, while removing B does
  // not mention it.
  checkGolden(
      gradeCut(),
      {
          {"grade.set", R"({"clip": "c4", "grade": {"temp": 0.2}})",
           R"({"op":"set","clip":"c4","grade":{"temp":0.2},"secondaries":[]})", ""},
          {"grade.set",
           R"({"clip": "c5", "grade": {}, "nodes": [{"grade": {"temp": -0.3}, "mode": "layer", "mix": 0.5}]})",
           R"({"op":"set","clip":"c5","grade":{},"secondaries":[{"grade":{"temp":-0.3},"mode":"layer","mix":0.5}]})",
           ""},
          {"grade.set", R"({"clip": "c4", "grade": {}, "nodes": []})",
           R"({"op":"set","clip":"c4","grade":{},"secondaries":[]})", ""},
          {"grade.node_add", R"({"clip": "c5"})",
           R"({"op":"set","clip":"c5","secondaries":[{"grade":{"temp":0.1},"label":"n2"},{"grade":{"temp":0.2},"label":"n3"},{"grade":{}}]})",
           ""},
          {"grade.node_add", R"({"clip": "c5", "at": 2, "label": "first", "mix": 1})",
           R"({"op":"set","clip":"c5","secondaries":[{"grade":{},"label":"first"},{"grade":{"temp":0.1},"label":"n2"},{"grade":{"temp":0.2},"label":"n3"}]})",
           ""},
          {"grade.node_add", R"({"clip": "c5", "at": 9, "mode": "serial", "mix": 0.25})",
           R"({"op":"set","clip":"c5","secondaries":[{"grade":{"temp":0.1},"label":"n2"},{"grade":{"temp":0.2},"label":"n3"},{"grade":{},"mix":0.25}]})",
           ""},
          {"grade.node_set", R"({"clip": "c4", "node": 3, "key": null})",
           R"({"op":"set","clip":"c4","secondaries":[)" + sky +
               R"(,{"grade":{"temp":0.1},"masks":[{"shape":"rect","w":0.5,"h":0.5}],"mode":"parallel","label":"skin"},)" +
               warm + R"(]})",
           ""},
          {"grade.node_set", R"({"clip": "c4", "node": 4, "mix": 1, "mode": "serial"})",
           R"({"op":"set","clip":"c4","secondaries":[)" + sky + R"(,)" + skin +
               R"(,{"grade":{"temp":0.2},"label":"warm"}]})",
           ""},
          {"grade.node_set",
           R"({"clip": "c4", "node": 2, "grade": null, "off": true, "label": "sky 2"})",
           R"({"op":"set","clip":"c4","secondaries":[{"grade":{},"key":{"hue":210,"hue_width":25},"off":true,"label":"sky 2"},)" +
               skin + R"(,)" + warm + R"(]})",
           ""},
          {"grade.node_connect", R"({"clip": "c4", "node": 3, "mode": "layer", "to": 3})",
           R"({"op":"set","clip":"c4","secondaries":[)" + sky +
               R"(,{"grade":{"temp":0.1},"key":{"hue":25,"hue_width":20},"masks":[{"shape":"rect","w":0.5,"h":0.5}],"mode":"layer","label":"skin"},)" +
               warm + R"(]})",
           ""},
          {"grade.node_connect", R"({"clip": "c4", "node": 2, "mode": "parallel", "to": 12})",
           R"({"op":"set","clip":"c4","secondaries":[)" + skin + R"(,)" + warm +
               R"(,{"grade":{"temp":-0.3},"key":{"hue":210,"hue_width":25},"mode":"parallel","label":"sky"}]})",
           ""},
          {"grade.node_connect", R"({"clip": "c4", "node": 4, "mode": "serial", "to": 2})",
           R"({"op":"set","clip":"c4","secondaries":[)" + warm + R"(,)" + sky + R"(,)" + skin +
               R"(]})",
           ""},
          {"grade.node_remove", R"({"clip": "c4", "node": 3})",
           R"({"op":"set","clip":"c4","secondaries":[)" + sky + R"(,)" + warm + R"(]})", ""},
          {"grade.node_remove", R"({"clip": "c8", "node": 2})",
           R"({"op":"set","clip":"c8","secondaries":[]})", ""},
          {"grade.version_add", R"({"clip": "c4", "name": "cool"})",
           R"({"op":"set","clip":"c4","versions":[)" + shownA +
               R"(,{"name":"B"},{"name":"cool","grade":)" + g4 + R"(,"nodes":)" + nodes +
               R"(}],"version":"cool"})",
           ""},
          {"grade.version_add", R"({"clip": "c4", "name": " C ", "blank": true})",
           R"({"op":"set","clip":"c4","grade":{},"secondaries":[],"versions":[)" + shownA +
               R"(,{"name":"B"},{"name":"C"}],"version":"C"})",
           ""},
          {"grade.version_use", R"({"clip": "c4", "name": "A"})",
           R"({"op":"set","clip":"c4","grade":)" + g4 + R"(,"secondaries":)" + nodes +
               R"(,"versions":[)" + shownA + R"(,{"name":"B"}],"version":"A"})",
           ""},
          {"grade.version_use", R"({"clip": "c4", "name": "B"})",
           R"({"op":"set","clip":"c4","grade":{},"secondaries":[],"versions":[)" + shownA +
               R"(,{"name":"B"}],"version":"B"})",
           ""},
          {"grade.version_use", R"({"clip": "c5", "name": "cool"})",
           R"({"op":"set","clip":"c5","grade":{"temp":-0.2},"secondaries":[],"versions":[{"name":"cool","grade":{"temp":-0.2}}],"version":"cool"})",
           ""},
          {"grade.version_remove", R"({"clip": "c4", "name": "A"})",
           R"({"op":"set","clip":"c4","versions":[{"name":"B"}],"version":""})", ""},
          {"grade.version_remove", R"({"clip": "c4", "name": "B"})",
           R"({"op":"set","clip":"c4","versions":[{"name":"A","grade":{"exposure":0.1}}]})", ""},
          // Refused by the engine.
          {"grade.version_add", R"({"clip": "c8", "name": "   "})",
           R"({"op":"set","clip":"c8","versions":[{"name":"","nodes":[{"grade":{"temp":0.3},"label":"only"}]}],"version":""})",
           "each grade version has a name of its own"},
          {"grade.set", R"({"clip": "c8", "grade": {"lut_mix": 2}})",
           R"({"op":"set","clip":"c8","grade":{"lut_mix":2},"secondaries":[]})",
           "lut_mix is 0 to 1"},
          {"grade.node_set", R"({"clip": "c8", "node": 2, "masks": [{"shape": "star"}]})",
           R"({"op":"set","clip":"c8","secondaries":[{"grade":{"temp":0.3},"masks":[{"shape":"star"}],"label":"only"}]})",
           "a mask's shape is rect, ellipse or poly"},
      });
}

// Versions through the engine, one edit after another: the grade shown is
// kept in its version whenever another one is added or shown.
TEST(GradeNodeOps, VersionsKeepWhatWasShown) {
  // Holds the running state; each step replaces it, so the order of the calls below is part of the
  // test.
  engine::Timeline t = gradeCut();
  // ASSERT_TRUE returns only from this lambda, so after a failed step the test runs on with t
  // unchanged. The lambda must return void for the macro to compile.
  auto step = [&](const char* op, const char* args) {
    auto applied = applyCall(t, op, args);
    ASSERT_TRUE(applied) << op << " " << args << ": " << applied.error().message();
    t = applied.timeline();
  };
  // Looks c4 up again on every call and returns a copy, because t is reassigned by each step.
  auto shown = [&] { return *engine::clip(t, "c4"); };
  // Taken while version A is shown, as the state A must come back to.
  const engine::Clip before = shown();
  // From here cool is the shown version, starting as a copy of A's grade and nodes, so the next
  // two edits must touch cool alone.
  step("grade.version_add", R"({"clip": "c4", "name": "cool"})");
  step("grade.primary", R"({"clip": "c4", "temp": -0.4})");
  step("grade.node_remove", R"({"clip": "c4", "node": 2})");
  // Two things happen in one step: cool is stored with its edits, then A's grade and nodes are put
  // back on the clip.
  step("grade.version_use", R"({"clip": "c4", "name": "A"})");
  EXPECT_EQ(shown().version, "A");
  // Both sides are dereferenced, so this compares the grades themselves and relies on the fixture
  // giving c4 one.
  EXPECT_EQ(*shown().grade, *before.grade);
  EXPECT_EQ(shown().secondaries, before.secondaries);
  // Returning to cool shows that its edits were stored on the way out, though no call saved them
  // by name.
  step("grade.version_use", R"({"clip": "c4", "name": "cool"})");
  EXPECT_EQ(shown().grade->temp, -0.4);
  // Three nodes in the fixture less the one removed leaves two.
  EXPECT_EQ(shown().secondaries.size(), 2u);
  // A blank version leaves the clip with no grade value at all, not one with every field at zero,
  // and with no nodes.
  step("grade.version_add", R"({"clip": "c4", "name": "bare", "blank": true})");
  EXPECT_FALSE(shown().grade.has_value());
  EXPECT_TRUE(shown().secondaries.empty());
  // The version being removed is the one shown, so the clip ends up with no shown name.
  step("grade.version_remove", R"({"clip": "c4", "name": "bare"})");
  EXPECT_EQ(shown().version, "");
  std::vector<std::string> names;
  for (const auto& v : shown().versions) names.push_back(v.name);
  // New versions go to the end, so cool follows the fixture's A and B, and bare is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "cool"}));
}

// These calls fail in argument checking or in the op's build, so the engine never sees a command.
// An example of the first is node 1, refused by the parameter's lower bound; of the second, node 5
// on c4, whose three secondaries make nodes 1 to 4.
TEST(GradeNodeOps, RefusedBeforeTheEngine) {
  struct Case {
    const char* op;
    const char* args;
    const char* error;
  };
  // Messages for nested values name the path to the bad one, as in "masks: [0].shape". The last
  // rows show that version_add trims its name before looking for a duplicate, while version_use
  // looks for the name as given.
  for (const Case& c : {
           Case{"grade.node_set", R"({"clip": "c4", "node": 5, "mix": 0.5})",
                "beach_01 on V1 has nodes 1 to 4: inspect what=clip lists them under secondaries, "
                "node 2 first"},
           Case{"grade.node_remove", R"({"clip": "c9", "node": 2})", "no clip c9"},
           Case{"grade.node_set", R"({"clip": "c4", "node": 1})",
                "grade.node_set.node is at least 2, not 1"},
           Case{"grade.node_add", R"({"clip": "c4", "grade": {"lut": "x.cube", "sharpen": 1}})",
                R"(grade.node_add.grade has no field "sharpen")"},
           Case{"grade.node_add", R"({"clip": "c4", "masks": [{"shape": 3}]})",
                "masks: [0].shape: want a text, not a number"},
           Case{"grade.set", R"({"clip": "c4", "grade": {"lift": "up"}})",
                "grade: lift: want a list, not a text"},
           Case{"grade.set", R"({"clip": "c4", "grade": {}, "nodes": [{"key": 3}]})",
                "nodes: [0].key: want an object, not a number"},
           Case{"grade.version_add", R"({"clip": "c5", "name": " cool "})",
                R"(beach_02 on V2 already has a version "cool": grade.version_use shows it)"},
           Case{"grade.version_use", R"({"clip": "c4", "name": "Z"})",
                R"(beach_01 on V1 has no version "Z"; its versions: A, B)"},
           Case{"grade.version_use", R"({"clip": "c4", "name": " A"})",
                R"(beach_01 on V1 has no version " A"; its versions: A, B)"},
           Case{"grade.version_remove", R"({"clip": "c4", "name": "Z"})",
                R"(beach_01 on V1 has no version "Z")"},
       }) {
    auto got = lowerCall(gradeCut(), c.op, c.args);
    // Stops the whole test if a call is accepted, since the next line reads an error that would
    // not be there.
    ASSERT_FALSE(got) << c.op << " " << c.args;
    EXPECT_EQ(got.error().message(), c.error) << c.op << " " << c.args;
  }
  // Node 1 never reaches the build through validation.
  auto node1 = nodesOf(gradeCut().clips[0], {{"node", 1.0}}, "node");
  // nodesOf has its own check because it can be called without the parameter checks, and node 1
  // has no place in the list of secondaries.
  ASSERT_FALSE(node1);
  EXPECT_EQ(node1.error().message(),
            "node 1 is the clip's own grade: grade.primary, grade.wheels, grade.curves and "
            "grade.lut change it");
}

}  // namespace
}  // namespace tulvo::registry
