/*
 * Checks the composite ops from their definitions through the commands they lower to and on to the
 * timeline those commands leave. lowerCall stops at the command or the refusal, applyCall goes on
 * to the changed timeline, and checkGolden runs a table of calls against expected text. Tests of
 * several steps pass the timeline of one call into the next, so the order of their calls matters.
 * No test hands a timeline to another: those that need one begin from pictureCut or build a small
 * one themselves.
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

// ElementsAre holds names, count and order at once, so an op added, dropped or moved fails here
// until the list follows.
TEST(CompositeOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : compositeOps()) names.push_back(o.Name);
  EXPECT_THAT(names, ElementsAre("composite.opacity", "composite.blend", "composite.matte",
                                 "composite.radius", "composite.solid", "composite.adjustment",
                                 "composite.mask_add", "composite.masks_clear",
                                 "composite.chroma_key", "composite.luma_key"));
  // The names come in the order of the params. Those declared without Keyed, such as w, h and
  // invert, must not turn up.
  EXPECT_THAT(
      ByName("composite.mask_add")->Keyframable,
      ElementsAre("mask.x", "mask.y", "mask.s", "mask.rot", "mask.feather", "mask.opacity"));
  // The chroma key is keyed by its effect kind's name and not by a param's.
  EXPECT_THAT(ByName("composite.chroma_key")->Keyframable, ElementsAre("chroma_key"));
  // The luma key takes nearly the same params but declares nothing to key, so an entry showing up
  // here would be a change of its definition.
  EXPECT_TRUE(ByName("composite.luma_key")->Keyframable.empty());
  EXPECT_EQ(ByName("composite.solid")->Interchange.at("edl"), "no");
  EXPECT_FALSE(ByName("composite.adjustment")->Doc.empty());
}

// A row is the op, the caller's arguments, the command expected and the message expected on
// applying, empty where the command is accepted. Rows with both a command and a message mark what
// lowering lets through and the engine then refuses: opacity on a1 becomes a set, and only then
// comes the word that it has no picture.
TEST(CompositeOps, LowerToTheEngineCommands) {
  // The expected text shows what is left out of a command. A start of 0 is not written, so the
  // solid at 0 on V1 has no "at" while the one at 384 has it; a false given by the caller, such as
  // fill_radial, is written. Defaults appear as if given: the solid on A1 carries "#000000".
  checkGolden(
      pictureCut(),
      {
          {"composite.opacity", R"({"clip": "c9", "opacity": 0.5})",
           R"({"op":"set","clip":"c9","opacity":0.5})", ""},
          {"composite.opacity", R"({"clip": "a1", "opacity": 0.5})",
           R"({"op":"set","clip":"a1","opacity":0.5})", "beach_01 on A1 has no picture"},
          {"composite.blend", R"({"clip": "c9", "blend": "screen"})",
           R"({"op":"set","clip":"c9","blend":"screen"})", ""},
          {"composite.matte", R"({"clip": "c4", "matte": "alpha"})",
           R"({"op":"set","clip":"c4","matte":"alpha"})", ""},
          {"composite.matte", R"({"clip": "c4", "matte": "none"})",
           R"({"op":"set","clip":"c4","matte":""})", ""},
          {"composite.radius", R"({"clip": "c9", "radius": 0.5})",
           R"({"op":"set","clip":"c9","radius":0.5})", ""},
          {"composite.solid", R"({"at": 384, "len": 3, "color": "#ffffff"})",
           R"({"op":"solid","len":3,"at":384,"color":"#ffffff"})", ""},
          {"composite.solid",
           R"({"at": 0, "len": 72, "color": "#0b1d4a", "fill_to": "#000000", "fill_angle": 90, "fill_radial": false, "track": "V1", "opacity": 0.8, "blend": "multiply"})",
           R"({"op":"solid","len":72,"track":"V1","color":"#0b1d4a","opacity":0.8,"blend":"multiply","style":{"fill_angle":90,"fill_radial":false,"fill_to":"#000000"}})",
           ""},
          {"composite.solid", R"({"at": 0, "len": 10, "track": "A1"})",
           R"({"op":"solid","len":10,"track":"A1","color":"#000000"})", "A1 is not a video track"},
          {"composite.adjustment", R"({"at": 240, "len": 480, "track": "V3"})",
           R"({"op":"adjustment","len":480,"at":240,"track":"V3"})", ""},
          {"composite.adjustment", R"({"at": 0, "len": 24, "track": "A1"})",
           R"({"op":"adjustment","len":24,"track":"A1"})", "A1 is not a video track"},
          {"composite.mask_add",
           R"({"clip": "c4", "shape": "ellipse", "x": 0.5, "y": 0.4, "w": 0.3, "h": 0.45, "feather": 0.05, "mode": "subtract", "invert": true, "opacity": 0.9})",
           R"({"op":"set","clip":"c4","masks":[{"shape":"ellipse","x":0.5,"y":0.4,"w":0.3,"h":0.45,"feather":0.05,"invert":true,"mode":"subtract","opacity":0.9}]})",
           ""},
          {"composite.mask_add",
           R"({"clip": "c4", "shape": "poly", "points": [[0.1, 0.1], [0.9, 0.1], [0.5, 0.9]]})",
           R"({"op":"set","clip":"c4","masks":[{"shape":"poly","points":[[0.1,0.1],[0.9,0.1],[0.5,0.9]]}]})",
           ""},
          {"composite.mask_add", R"({"clip": "c4", "shape": "rect"})",
           R"({"op":"set","clip":"c4","masks":[{"shape":"rect"}]})",
           "a rect mask needs w and h, parts of the picture"},
          {"composite.mask_add", R"({"clip": "c4", "shape": "poly", "points": [[0, 0], [1, 1]]})",
           R"({"op":"set","clip":"c4","masks":[{"shape":"poly","points":[[0,0],[1,1]]}]})",
           "a poly mask needs three points or more"},
          {"composite.masks_clear", R"({"clip": "c4"})", R"({"op":"set","clip":"c4","masks":[]})",
           ""},
          {"composite.chroma_key", R"({"clip": "c4"})",
           R"({"op":"effect","clip":"c4","effect":{"kind":"chroma_key","amount":1,"color":"#00ff00"}})",
           ""},
          {"composite.chroma_key",
           R"({"clip": "c4", "color": "#3fae49", "amount": 0.7, "size": 0.2, "choke": -0.1, "matte_blur": 0.3, "no_spill": true, "show_matte": true})",
           R"({"op":"effect","clip":"c4","effect":{"kind":"chroma_key","amount":0.7,"size":0.2,"color":"#3fae49","choke":-0.1,"matte_blur":0.3,"no_spill":true,"show_matte":true}})",
           ""},
          {"composite.luma_key", R"({"clip": "c9"})",
           R"({"op":"effect","clip":"c9","effect":{"kind":"luma_key","amount":1}})", ""},
          {"composite.luma_key", R"({"clip": "c9", "low": 0.08, "high": 1, "invert": true})",
           R"({"op":"effect","clip":"c9","effect":{"kind":"luma_key","amount":1,"low":0.08,"high":1,"invert":true}})",
           ""},
      });
}

// Sets a blend and a matte on one clip, then takes each back by its own word. "normal" and "none"
// are words for the caller; neither may end up stored as a value.
TEST(CompositeOps, BlendNormalAndMatteNoneLeaveNothingStored) {
  auto t = applyCall(pictureCut(), "composite.blend", R"({"clip": "c9", "blend": "screen"})");
  ASSERT_TRUE(t) << t.error().message();
  t = applyCall(t.timeline(), "composite.matte", R"({"clip": "c9", "matte": "luma"})");
  ASSERT_TRUE(t) << t.error().message();
  const engine::Clip* c = engine::clip(t.timeline(), "c9");
  // An assert and not an expect, because the next lines read through layer and would fail hard on
  // an empty one.
  ASSERT_TRUE(c->layer);
  EXPECT_EQ(c->layer->blend, "screen");
  EXPECT_EQ(c->layer->matte, "luma");

  // Both values sit on the same layer and are taken off one after the other, so the first step
  // runs while the matte is still set.
  t = applyCall(t.timeline(), "composite.blend", R"({"clip": "c9", "blend": "normal"})");
  ASSERT_TRUE(t) << t.error().message();
  t = applyCall(t.timeline(), "composite.matte", R"({"clip": "c9", "matte": "none"})");
  ASSERT_TRUE(t) << t.error().message();
  // Looked up again, since the earlier pointer belongs to the timeline that t held before it was
  // assigned anew.
  c = engine::clip(t.timeline(), "c9");
  // Two outcomes count as nothing stored: no layer at all, or a layer whose field is empty. The
  // test leaves open which of them the engine picks.
  EXPECT_FALSE(c->layer && !c->layer->blend.empty());
  EXPECT_FALSE(c->layer && !c->layer->matte.empty());
}

// Neither op is given a track here. The first two calls have a free video track to find; the last
// has none and needs a new one.
TEST(CompositeOps, MadeClipsFindATrack) {
  // The fixture's counter is at 100: the made clip is c101. V4 is the
  // highest video track and free.
  auto t = applyCall(pictureCut(), "composite.solid", R"({"at": 10, "len": 5})");
  ASSERT_TRUE(t) << t.error().message();
  const engine::Clip* solid = engine::clip(t.timeline(), "c101");
  // A solid is kept as a title with a fill, so both the clip and its title have to be there before
  // the fill is read. No colour was given, so "#000000" shows that the param's default reached the
  // clip.
  ASSERT_TRUE(solid && solid->title);
  EXPECT_EQ(solid->track, "V4");
  EXPECT_EQ(solid->title->fill, "#000000");

  // Starts again from pictureCut and not from the timeline with the solid in it. That way the made
  // clip is c101 once more and V4 is still free.
  t = applyCall(pictureCut(), "composite.adjustment", R"({"at": 0, "len": 48})");
  ASSERT_TRUE(t) << t.error().message();
  const engine::Clip* layer = engine::clip(t.timeline(), "c101");
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->track, "V4");
  EXPECT_TRUE(layer->adjustment);

  // With V1 the only picture track, a new one goes on top.
  using namespace engine::testing;
  // c4 fills V1 from frame 0 to 200, so a solid over frames 0 to 24 has no room there, and A1
  // can't take a picture.
  const auto bare =
      timelineOf({trackOf("V1"), trackOf("A1")}, {clipOn("c4", "V1", 0, 200, 0, "beach_01")});
  t = applyCall(bare, "composite.solid", R"({"at": 0, "len": 24})");
  ASSERT_TRUE(t) << t.error().message();
  const engine::Clip* made = engine::clip(t.timeline(), "c101");
  ASSERT_TRUE(made && made->title);
  // The new track's name is left open. What is held is that it is not V1, that it is a video
  // track, and that the count went from two to three.
  EXPECT_NE(made->track, "V1");
  EXPECT_EQ(engine::track(t.timeline(), made->track)->kind, "video");
  EXPECT_EQ(t.timeline().tracks.size(), 3u);
  EXPECT_EQ(made->title->fill, "#000000");
}

// Takes one clip through two masks, keys on a mask, a third mask and the clearing of them all. The
// keys are set before the third mask is added, so that adding has something it could lose.
TEST(CompositeOps, MaskAddAppendsAndMasksClearTakesMasksAndKeysOff) {
  auto t = applyCall(pictureCut(), "composite.mask_add",
                     R"({"clip": "c4", "shape": "rect", "w": 0.5, "h": 0.5})");
  ASSERT_TRUE(t) << t.error().message();
  t = applyCall(t.timeline(), "composite.mask_add",
                R"({"clip": "c4", "shape": "ellipse", "w": 0.2, "h": 0.2})");
  ASSERT_TRUE(t) << t.error().message();
  // Two keys, at frames 0 and 24; the count of two is what is looked for after the next mask has
  // gone in.
  t = applyCall(
      t.timeline(), "transform.keys",
      R"({"clip": "c4", "value": "mask1.x", "keys": [{"f": 0, "v": 0.2}, {"f": 24, "v": 0.8}]})");
  ASSERT_TRUE(t) << t.error().message();

  // "op" is not a param of composite.mask_add. The call must still pass and add its mask, without
  // the stray word taking the place of the command's own name.
  t = applyCall(
      t.timeline(), "composite.mask_add",
      R"({"clip": "c4", "shape": "poly", "points": [[0, 0], [1, 0], [0, 1]], "op": "x"})");
  ASSERT_TRUE(t) << t.error().message();
  const engine::Clip* c = engine::clip(t.timeline(), "c4");
  ASSERT_EQ(c->masks.size(), 3u);
  EXPECT_EQ(c->masks[0].shape, "rect");
  EXPECT_EQ(c->masks[1].shape, "ellipse");
  EXPECT_EQ(c->masks[2].shape, "poly");
  // The keys stay with the mask they were made for.
  EXPECT_EQ(c->anim.at("mask1.x").size(), 2u);

  // The clearing has to take the animation too. A mask1.x left behind would be a key for a mask
  // the clip no longer has.
  t = applyCall(t.timeline(), "composite.masks_clear", R"({"clip": "c4"})");
  ASSERT_TRUE(t) << t.error().message();
  c = engine::clip(t.timeline(), "c4");
  EXPECT_TRUE(c->masks.empty());
  EXPECT_FALSE(c->anim.contains("mask1.x"));

  // lowerCall is enough, because the build looks the clip up before it makes a command.
  auto missing =
      lowerCall(pictureCut(), "composite.mask_add", R"({"clip": "c77", "shape": "rect"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no clip c77");

  // A point of one or three numbers is refused, not padded or cut to two.
  for (auto [points, bad] : {std::pair{"[[0.1], [1, 0], [0, 1]]", "[0.1]"},
                             std::pair{"[[0, 0], [1, 0, 5], [0, 1]]", "[1,0,5]"}}) {
    // The points are put into the arguments as raw text. One point of the three is wrong in each
    // case, first or in the middle, so the check has to walk the list. The message shows the point
    // as JSON without spaces: [1, 0, 5] comes back as [1,0,5].
    auto got =
        lowerCall(pictureCut(), "composite.mask_add",
                  std::string(R"({"clip": "c4", "shape": "poly", "points": )") + points + "}");
    ASSERT_FALSE(got) << points;
    EXPECT_EQ(got.error().message(),
              std::string("composite.mask_add.points[] is a point [x, y], not ") + bad);
  }
}

// A chroma key, a luma key and a chroma key again leave two effects, not three. The luma key comes
// first and the blue chroma key last, so the replaced one moves to the end and does not keep its
// old place.
TEST(CompositeOps, ASecondKeyOfAKindReplacesTheFirst) {
  auto t = applyCall(pictureCut(), "composite.chroma_key", R"({"clip": "c4"})");
  ASSERT_TRUE(t) << t.error().message();
  t = applyCall(t.timeline(), "composite.luma_key", R"({"clip": "c4", "low": 0.1})");
  ASSERT_TRUE(t) << t.error().message();
  t = applyCall(t.timeline(), "composite.chroma_key", R"({"clip": "c4", "color": "#0000ff"})");
  ASSERT_TRUE(t) << t.error().message();
  // A reference into the timeline held by t, so t must not be assigned again before the last
  // check.
  const auto& fx = engine::clip(t.timeline(), "c4")->fx;
  ASSERT_EQ(fx.size(), 2u);
  EXPECT_EQ(fx[0].kind, "luma_key");
  EXPECT_EQ(fx[1].kind, "chroma_key");
  EXPECT_EQ(fx[1].color, "#0000ff");
}

// These values are stopped by the params' own rules, so no command is made and lowerCall shows the
// refusal. The message is held word for word: op and param, what is allowed, then the value given.
TEST(CompositeOps, ValidationHoldsTheParamsOwnRanges) {
  struct Case {
    const char* op;
    const char* args;
    const char* msg;
  };
  // 0.51 lies just past the corner radius's limit, while the table of commands above takes 0.5
  // itself, so the two together hold the end of the range as included. "composite.radius.radius"
  // is no slip: the op and its param share the word. Text values come back in quotes, numbers
  // without.
  for (const Case& c : {
           Case{"composite.mask_add", R"({"clip": "c4", "shape": "rect", "feather": 0.6})",
                "composite.mask_add.feather is 0 to 0.5, not 0.6"},
           Case{"composite.radius", R"({"clip": "c9", "radius": 0.51})",
                "composite.radius.radius is 0 to 0.5, not 0.51"},
           Case{"composite.chroma_key", R"({"clip": "c4", "choke": -1.5})",
                "composite.chroma_key.choke is -1 to 1, not -1.5"},
           Case{"composite.solid", R"({"at": 0, "len": 5, "color": "white"})",
                "composite.solid.color is a colour as #rrggbb, not \"white\""},
           Case{"composite.matte", R"({"clip": "c4", "matte": "stencil"})",
                "composite.matte.matte is one of alpha, alpha_inverted, luma, luma_inverted, none, "
                "not \"stencil\""},
       }) {
    auto got = lowerCall(pictureCut(), c.op, c.args);
    // The op and arguments are printed on failure, as all the cases run through this one line.
    ASSERT_FALSE(got) << c.op << " " << c.args;
    EXPECT_EQ(got.error().message(), c.msg);
  }
}

}  // namespace
}  // namespace tulvo::registry
