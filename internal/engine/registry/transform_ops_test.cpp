/*
 * Checks the transform operations from definition to applied timeline. Golden rows hold the
 * command that a call lowers to and the message, if any, with which the engine refuses it. The
 * tests after them apply calls to the shared picture cut, some in sequence on the timeline the
 * previous call returned, to show what stays on a clip, what is replaced and what comes off. The
 * last test stops at lowering, to show which limits the params hold before the engine is asked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/picture_fixture_test.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {
namespace {

using testing::applyCall;
using testing::checkGolden;
using ::testing::ElementsAre;
using testing::lowerCall;
using testing::pictureCut;

// The list is exact in order and count, so adding or moving an operation means changing it here.
TEST(TransformOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : transformOps()) names.push_back(o.Name);
  EXPECT_THAT(names,
              ElementsAre("transform.set", "transform.crop", "transform.turn", "transform.pin",
                          "transform.tile", "transform.motion", "transform.keys"));
  // These are the names under which values are keyed, so it is x and y, not the params pos_x and
  // pos_y.
  EXPECT_THAT(ByName("transform.set")->Keyframable, ElementsAre("scale", "x", "y", "rot"));
  EXPECT_THAT(ByName("transform.pin")->Keyframable, ElementsAre("pin0x"));
  // Nothing is listed for transform.keys, because there the caller names the keyed value in an
  // argument.
  EXPECT_TRUE(ByName("transform.keys")->Keyframable.empty());
  EXPECT_EQ(ByName("transform.crop")->Interchange.at("fcpxml"), "yes, with keys");
  const std::string& motion = ByName("transform.motion")->Summary;
  // The summary is put together from the engine's table of moves, so this also holds punch_in as
  // its first entry. The check below holds the semicolon between entries.
  EXPECT_THAT(motion, ::testing::StartsWith(
                          "A named move written as keys from record frame at for len frames: "
                          "punch_in ("));
  EXPECT_THAT(motion, ::testing::HasSubstr("; ken_burns ("));
}

// Where a row has both a command and a message, lowering succeeds and the engine refuses. That
// shows which limits live in the engine: rot 4000 and six pin numbers get through the params, and
// so does a scale key of 30, as the range of transform.set does not bind transform.keys.
TEST(TransformOps, LowerToTheEngineCommands) {
  checkGolden(
      pictureCut(),
      {
          {"transform.set", R"({"clip": "c9"})", R"({"op":"set","clip":"c9"})", ""},
          {"transform.set",
           R"({"clip": "c9", "scale": 0.35, "pos_x": 0.3, "pos_y": -0.3, "rot": 15})",
           R"({"op":"set","clip":"c9","scale":0.35,"pos_x":0.3,"pos_y":-0.3,"rot":15})", ""},
          // The param has no range; the command's own one refuses it.
          {"transform.set", R"({"clip": "c9", "rot": 4000})",
           R"({"op":"set","clip":"c9","rot":4000})", "rot is -3600 to 3600"},
          {"transform.set", R"({"clip": "a1", "scale": 2})",
           R"({"op":"set","clip":"a1","scale":2})", "beach_01 on A1 has no picture"},
          {"transform.crop", R"({"clip": "c4", "crop_t": 0.12, "crop_l": 0.2})",
           R"({"op":"set","clip":"c4","crop_l":0.2,"crop_t":0.12})", ""},
          {"transform.crop", R"({"clip": "c4", "crop_t": 0.5, "crop_b": 0.5})",
           R"({"op":"set","clip":"c4","crop_t":0.5,"crop_b":0.5})",
           "the crops leave nothing of the picture"},
          {"transform.turn", R"({"clip": "c9", "rot_y": 25, "persp": 3})",
           R"({"op":"set","clip":"c9","rot_y":25,"persp":3})", ""},
          {"transform.turn", R"({"clip": "c9", "rot_x": 400})",
           R"({"op":"set","clip":"c9","rot_x":400})", "rot_x is -360 to 360"},
          {"transform.pin",
           R"({"clip": "c11", "corners": [0.41, 0.22, 0.63, 0.25, 0.62, 0.48, 0.4, 0.44]})",
           R"({"op":"set","clip":"c11","pin":[0.41,0.22,0.63,0.25,0.62,0.48,0.4,0.44]})", ""},
          {"transform.pin", R"({"clip": "c11", "corners": [0, 0, 1, 0, 1, 1]})",
           R"({"op":"set","clip":"c11","pin":[0,0,1,0,1,1]})",
           "pin is the four corners, top left round to bottom left, as x and y from 0 to 1 of the "
           "frame: eight numbers, or none to take it off"},
          {"transform.tile", R"({"clip": "c4", "on": true})",
           R"({"op":"set","clip":"c4","tile":true})", ""},
          {"transform.tile", R"({"clip": "c4", "on": false})",
           R"({"op":"set","clip":"c4","tile":false})", ""},
          {"transform.motion", R"({"clip": "c4", "kind": "punch_in", "at": 96, "len": 6})",
           R"({"op":"motion","clip":"c4","len":6,"at":96,"kind":"punch_in"})", ""},
          {"transform.motion",
           R"({"clip": "c4", "kind": "whip_in", "at": 10, "amount": 2, "dir": "left"})",
           R"({"op":"motion","clip":"c4","at":10,"kind":"whip_in","amount":2,"dir":"left"})", ""},
          {"transform.motion", R"({"clip": "c5", "kind": "pop", "at": 20})",
           R"({"op":"motion","clip":"c5","at":20,"kind":"pop"})",
           "at 20 is outside src beach_02 on V2 (50–150)"},
          {"transform.motion", R"({"clip": "a1", "kind": "drift"})",
           R"({"op":"motion","clip":"a1","kind":"drift"})", "src beach_01 on A1 has no picture"},
          {"transform.keys",
           R"({"clip": "c4", "value": "scale", "keys": [{"f": 0, "v": 1}, {"f": 48, "v": 1.1, "ease": "inout"}]})",
           R"({"op":"set","clip":"c4","anim":{"scale":[{"f":0,"v":1},{"f":48,"v":1.1,"ease":"inout"}]}})",
           ""},
          {"transform.keys", R"({"clip": "c4", "value": "scale", "keys": [{"f": 0, "v": 30}]})",
           R"({"op":"set","clip":"c4","anim":{"scale":[{"f":0,"v":30}]}})", "scale is 0.01 to 20"},
          {"transform.keys", R"({"clip": "c4", "value": "opacity", "keys": [{"f": 0, "v": 1.5}]})",
           R"({"op":"set","clip":"c4","anim":{"opacity":[{"f":0,"v":1.5}]}})", "opacity is 0 to 1"},
      });
}

// The whole clip list is compared, so a set that left some new value on a clip, even a default
// one, would fail here.
TEST(TransformOps, SetWithOnlyTheClipChangesNothing) {
  auto t = applyCall(pictureCut(), "transform.set", R"({"clip": "c9"})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t.timeline().clips, pictureCut().clips);
}

// Each crop is valid alone. The second call starts from the first one's timeline, where the right
// edge already takes 0.5; with 0.6 from the left that makes 1.1 of the width, so nothing would be
// left.
TEST(TransformOps, TheCommandCountsTheClipsOtherCrops) {
  auto cropped = applyCall(pictureCut(), "transform.crop", R"({"clip": "c4", "crop_r": 0.5})");
  ASSERT_TRUE(cropped) << cropped.error().message();
  auto refused =
      applyCall(cropped.timeline(), "transform.crop", R"({"clip": "c4", "crop_l": 0.6})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Msg, "the crops leave nothing of the picture");
}

TEST(TransformOps, PinAndTileComeOffAgain) {
  auto t = applyCall(pictureCut(), "transform.pin",
                     R"({"clip": "c11", "corners": [0, 0, 1, 0, 1, 1, 0, 1]})");
  ASSERT_TRUE(t) << t.error().message();
  // layer is looked through on the next line, so its absence has to end the test here.
  ASSERT_TRUE(engine::clip(t.timeline(), "c11")->layer);
  EXPECT_EQ(engine::clip(t.timeline(), "c11")->layer->pin->size(), 8u);
  // An empty list is the way to take the pin off; leaving corners out would be refused, as the
  // param is mandatory.
  t = applyCall(t.timeline(), "transform.pin", R"({"clip": "c11", "corners": []})");
  ASSERT_TRUE(t) << t.error().message();
  const engine::Clip* c = engine::clip(t.timeline(), "c11");
  // Either outcome is accepted: the clip has no layer any more, or it has one without a pin.
  EXPECT_FALSE(c->layer && c->layer->pin);

  // Tiling starts again from a fresh cut, so the pin steps above have no part in it.
  t = applyCall(pictureCut(), "transform.tile", R"({"clip": "c4", "on": true})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_TRUE(engine::clip(t.timeline(), "c4")->layer->tile);
  t = applyCall(t.timeline(), "transform.tile", R"({"clip": "c4", "on": false})");
  ASSERT_TRUE(t) << t.error().message();
  // t has been assigned since c was last set, so the clip has to be looked up in the new timeline.
  c = engine::clip(t.timeline(), "c4");
  EXPECT_FALSE(c->layer && c->layer->tile);
}

// c5 starts at frame 50, so the second call spells out what the first leaves to the engine: at 50,
// len 10, amount 1.
TEST(TransformOps, ShakeWithoutPlaceOrLengthRunsTenFramesFromTheClipsStart) {
  auto bare = applyCall(pictureCut(), "transform.motion", R"({"clip": "c5", "kind": "shake"})");
  ASSERT_TRUE(bare) << bare.error().message();
  auto told = applyCall(pictureCut(), "transform.motion",
                        R"({"clip": "c5", "kind": "shake", "at": 50, "len": 10, "amount": 1})");
  ASSERT_TRUE(told) << told.error().message();
  const engine::Clip* c = engine::clip(bare.timeline(), "c5");
  // Without this, two calls that both wrote nothing would compare equal and pass.
  EXPECT_FALSE(c->anim.empty());
  EXPECT_EQ(c->anim, engine::clip(told.timeline(), "c5")->anim);
}

// The keys are given as 40, 0, 20 and have to be stored as 0, 20, 40. The steps build on each
// other's timeline: three keys, then one, then none.
TEST(TransformOps, KeysReplaceSortAndClear) {
  auto t = applyCall(
      pictureCut(), "transform.keys",
      R"({"clip": "c4", "value": "x", "keys": [{"f": 40, "v": 0.2}, {"f": 0, "v": 0}, {"f": 20, "v": -0.1, "ease": "hold"}]})");
  ASSERT_TRUE(t) << t.error().message();
  const auto& x = engine::clip(t.timeline(), "c4")->anim.at("x");
  // The size is asserted before the elements are read, as indexing past the end is undefined.
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x[0].f, 0);
  EXPECT_EQ(x[1].f, 20);
  // The easing has to move with its key when the list is sorted; it was given on the last of the
  // three.
  EXPECT_EQ(x[1].ease, "hold");
  EXPECT_EQ(x[2].f, 40);

  t = applyCall(t.timeline(), "transform.keys",
                R"({"clip": "c4", "value": "x", "keys": [{"f": 5, "v": 0.3}]})");
  ASSERT_TRUE(t) << t.error().message();
  // One key is left, not four: a new list replaces the old one and is not merged into it.
  EXPECT_EQ(engine::clip(t.timeline(), "c4")->anim.at("x").size(), 1u);

  t = applyCall(t.timeline(), "transform.keys", R"({"clip": "c4", "value": "x", "keys": []})");
  ASSERT_TRUE(t) << t.error().message();
  // Clearing removes the entry for x altogether and does not leave an empty list behind.
  EXPECT_FALSE(engine::clip(t.timeline(), "c4")->anim.contains("x"));

  // value is plain text to the registry, so an unknown name passes validation and it is the engine
  // that refuses it.
  auto refused = applyCall(pictureCut(), "transform.keys",
                           R"({"clip": "c4", "value": "wobble", "keys": [{"f": 0, "v": 1}]})");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Msg, ::testing::StartsWith("keyframes move "));
}

// lowerCall never reaches the engine's apply step, so these messages come from the params
// themselves. They name the operation and param, then the rule, then the value that was given.
TEST(TransformOps, ValidationHoldsTheParamsOwnRanges) {
  struct Case {
    const char* op;
    const char* args;
    const char* msg;
  };
  // The case for kind spells out all the moves in table order, so a new move has to be added here
  // too. The last case shows a fault inside a list item, named by the list with [] after it.
  for (const Case& c : {
           // The command would take 0 (its default distance); the op does not.
           Case{"transform.turn", R"({"clip": "c9", "persp": 0.1})",
                "transform.turn.persp is 0.2 to 20, not 0.1"},
           Case{"transform.set", R"({"clip": "c9", "pos_x": 4.5})",
                "transform.set.pos_x is -4 to 4, not 4.5"},
           Case{"transform.motion", R"({"clip": "c4", "kind": "zoom"})",
                "transform.motion.kind is one of punch_in, push_in, pull_out, pop, slam, whip_in, "
                "whip_out, shake, drift, spin_in, ken_burns, not \"zoom\""},
           Case{"transform.keys", R"({"clip": "c4", "value": "x", "keys": [{"v": 1}]})",
                "transform.keys.keys[] needs f (Frames from the clip's start)"},
       }) {
    auto got = lowerCall(pictureCut(), c.op, c.args);
    ASSERT_FALSE(got) << c.op << " " << c.args;
    EXPECT_EQ(got.error().message(), c.msg);
  }
}

}  // namespace
}  // namespace tulvo::registry
