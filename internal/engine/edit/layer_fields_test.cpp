/*
 * Feeds JSON set commands through Apply on one small timeline and checks the refusal text or the
 * clip that results. run parses and applies a list of commands; refusal and after wrap it for the
 * two outcomes, each from a new fixture, so cases do not affect one another. Several commands in
 * one list are how a test gives the clip a starting state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/layer_fields.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace ::tulvo::engine::testing;

const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000)});
  return s;
}

// V1: c1 and the adjustment layer adj; A1: a1; V2: the motion clip mo and
// the title t1.
Timeline fixture() {
  // The empty source id makes adj and mo clips without a source; the adjustment mark and the
  // motion record tell them apart.
  Clip adj = clipOn("adj", "V1", 100, 10, 0, "");
  adj.adjustment = true;
  Clip mo = clipOn("mo", "V2", 0, 10, 0, "");
  mo.motion.emplace().name = "intro";
  return timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("A1")},
      {clipOn("c1", "V1", 0, 50), adj, clipOn("a1", "A1", 0, 50), mo, titleOn("t1", "V2", 20, 10)});
}

Op parsed(const std::string& json) {
  Op o;
  // A command that fails to parse is reported here with its text, so a slip in a case is not
  // mistaken for a refusal by Apply.
  EXPECT_TRUE(jsonform::fromJSON(json, o).ok()) << json;
  return o;
}

Applied run(const Timeline& t, const std::vector<std::string>& ops) {
  std::vector<Op> list;
  for (const std::string& j : ops) list.push_back(parsed(j));
  return Apply(sources(), t, list);
}

// Returns an empty string when the command is accepted, which lets the same helper serve the test
// of allowed values.
std::string refusal(const std::string& json) {
  Applied r = run(fixture(), {json});
  return r ? "" : r.error().Msg;
}

Clip after(const std::vector<std::string>& ops, const std::string& id) {
  Applied r = run(fixture(), ops);
  EXPECT_TRUE(r.ok()) << ops.back() << ": " << r.error().Msg;
  const Clip* c = r ? clip(r.timeline(), id) : nullptr;
  // Copied out because the pointer must not outlive r. A refused command or a missing id gives an
  // empty Clip, so the caller's checks fail without reading through null.
  return c ? *c : Clip{};
}

// Layer refusals name a clip by its source id, as with no source known.
TEST(LayerFields, RefusesWithTheFirstFailingField) {
  struct Case {
    std::string op;
    std::string want;
  };
  // Where two fields are wrong, the expected message follows the order of the bounds table, not of
  // the JSON: pos_y is written first, yet pos_x is reported. The empty fx on a1 shows that a given
  // empty list still counts as effects. Blend names are matched by case, and a name of 81 letters
  // is one too many.
  const std::vector<Case> cases{
      {R"({"op":"set","clip":"c1","scale":0.005})", "scale is 0.01 to 20"},
      {R"({"op":"set","clip":"c1","opacity":2,"scale":50})", "opacity is 0 to 1"},
      {R"({"op":"set","clip":"c1","pos_y":4.5,"pos_x":-5})", "pos_x is -4 to 4"},
      {R"({"op":"set","clip":"c1","radius":0.6})", "radius is 0 to 0.5"},
      {R"({"op":"set","clip":"c1","crop_b":1.2})", "crop_b is 0 to 1"},
      {R"({"op":"set","clip":"c1","crop_l":0.5,"crop_r":0.5})",
       "the crops leave nothing of the picture"},
      {R"({"op":"set","clip":"c1","blend":"Normal"})",
       "blend is one of normal, multiply, screen, overlay, soft_light, hard_light, add, "
       "difference, darken, lighten"},
      {R"({"op":"set","clip":"a1","anim":{"gain":[{"f":0,"v":0}],"opacity":[{"f":0,"v":1}]}})",
       "s1 on A1 has no picture: on sound, keys move gain, pan and speed"},
      {R"({"op":"set","clip":"a1","opacity":0.5})", "s1 on A1 has no picture"},
      {R"({"op":"set","clip":"a1","fx":[]})", "s1 on A1 has no picture"},
      {R"({"op":"set","clip":"c1","fx":[],"scale":30})", "scale is 0.01 to 20"},
      {R"({"op":"set","clip":"mo","motion":{"name":""}})",
       "a motion clip needs its composition (motion.name, a folder in the project's Motion "
       "folder)"},
      {R"({"op":"set","clip":"mo","motion":{"name":".hidden"}})",
       "a composition's name is letters, digits, spaces, dots, dashes and underscores: "
       "\".hidden\""},
      {R"({"op":"set","clip":"mo","motion":{"name":"a..b"}})",
       "a composition's name is letters, digits, spaces, dots, dashes and underscores: \"a..b\""},
      {R"({"op":"set","clip":"mo","motion":{"name":")" + std::string(81, 'a') + R"("}})",
       "a composition's name is letters, digits, spaces, dots, dashes and underscores: \"" +
           std::string(81, 'a') + "\""},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","size":"720p"}})", "size is 1080p or 4k"},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","seed":-1}})", "seed is 0 or more"},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","aspect":"3:2"}})",
       "aspect is one of 16:9, 9:16, 1:1, 4:3, 4:5, 2.39:1, 2:1 (none: the timeline's)"},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","inputs":{"bg":"media:"}}})",
       "the input bg names no source (media:<source id>)"},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","inputs":{"bg":"zz"}}})",
       "the input bg names no clip (zz)"},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","inputs":{"bg":"mo"}}})",
       "the input bg is a motion clip: inputs are pictures from sources or titles"},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","inputs":{"bg":"adj"}}})",
       "the input bg is an adjustment layer: inputs are pictures from sources or titles"},
      {R"({"op":"set","clip":"mo","motion":{"name":"x","inputs":{"bg":"a1"}}})",
       "the input bg is a sound clip"},
  };
  for (const Case& tc : cases) EXPECT_EQ(refusal(tc.op), tc.want) << tc.op;
}

TEST(LayerFields, AcceptsTheEndsOfEachBound) {
  for (
      const std::string& op : std::vector<std::string>{
          R"({"op":"set","clip":"c1","scale":0.01})",
          R"({"op":"set","clip":"c1","scale":20,"pos_x":-4,"radius":0.5})",
          R"({"op":"set","clip":"c1","crop_l":0.4,"crop_r":0.5})",
          R"({"op":"set","clip":"a1","anim":{"gain":[{"f":0,"v":0}],"pan":[{"f":0,"v":1}]}})",
          R"({"op":"set","clip":"mo","motion":{"name":")" + std::string(80, 'a') + R"("}})",
          R"({"op":"set","clip":"mo","motion":{"name":"my intro_2.1","size":"1080p","aspect":"2.39:1"}})",
          R"({"op":"set","clip":"mo","motion":{"name":"x","inputs":{"a":"media:anything","b":"t1"}}})",
      })
    EXPECT_EQ(refusal(op), "") << op;
}

TEST(LayerFields, CropSumsTakeTheCropsTheClipHas) {
  // Neither crop is too large alone: 0.5 from the first command and 0.6 from the second add up to
  // 1.1.
  EXPECT_EQ(run(fixture(), {R"({"op":"set","clip":"c1","crop_r":0.5})",
                            R"({"op":"set","clip":"c1","crop_l":0.6})"})
                .error()
                .Msg,
            "the crops leave nothing of the picture");
}

TEST(LayerFields, ALayerBackAtItsDefaultIsRemoved) {
  Clip c = after({R"({"op":"set","clip":"c1","opacity":0.5,"blend":"screen","tile":true})"}, "c1");
  ASSERT_TRUE(c.layer.has_value());
  EXPECT_EQ(c.layer->opacity, 0.5);
  EXPECT_EQ(c.layer->scale, 1);
  EXPECT_EQ(c.layer->blend, "screen");
  EXPECT_TRUE(c.layer->tile);

  // Setting a value to its default must leave no layer record behind, whether the clip had none
  // before or an earlier command made one.
  EXPECT_FALSE(after({R"({"op":"set","clip":"c1","blend":"normal"})"}, "c1").layer.has_value());
  EXPECT_FALSE(after({R"({"op":"set","clip":"c1","opacity":0.5})",
                      R"({"op":"set","clip":"c1","opacity":1})"},
                     "c1")
                   .layer.has_value());
  // Scale 2 keeps the layer in place, so the stored form of the blend can be looked at.
  c = after({R"({"op":"set","clip":"c1","scale":2,"blend":"normal"})"}, "c1");
  ASSERT_TRUE(c.layer.has_value());
  EXPECT_EQ(c.layer->blend, "") << "normal is stored as empty";
}

TEST(LayerFields, EffectsAndKeysAreStored) {
  Clip c = after(
      {R"({"op":"set","clip":"c1","fx":[{"kind":"blur","amount":0.5}],"anim":{"x":[{"f":5,"v":0.1},{"f":0,"v":0}]}})"},
      "c1");
  ASSERT_EQ(c.fx.size(), 1u);
  EXPECT_EQ(c.fx[0].kind, "blur");
  ASSERT_EQ(c.anim["x"].size(), 2u);
  // The keys were given as frames 5 and 0; they are stored sorted by frame.
  EXPECT_EQ(c.anim["x"][0].f, 0);
  // Keys and effects are stored beside the layer and must not create one.
  EXPECT_FALSE(c.layer.has_value());
  c = after({R"({"op":"set","clip":"a1","anim":{"pan":[{"f":0,"v":-1}]}})"}, "a1");
  EXPECT_EQ(c.anim["pan"].size(), 1u);
}

TEST(CheckMotion, DropsEmptyKeyListsAndStoresACopy) {
  Clip c = after(
      {R"({"op":"set","clip":"mo","motion":{"name":"outro","keys":{"a":[],"b":[{"f":0,"v":1}]}}})"},
      "mo");
  ASSERT_TRUE(c.motion.has_value());
  EXPECT_EQ(c.motion->name, "outro");
  EXPECT_FALSE(c.motion->keys.contains("a"));
  EXPECT_TRUE(c.motion->keys.contains("b"));
  // Called directly, a null record and one with an empty name are both refused; the null test has
  // to come before the name is read.
  Motion none;
  EXPECT_FALSE(checkMotion(fixture(), nullptr).ok());
  EXPECT_FALSE(checkMotion(fixture(), &none).ok());
}

}  // namespace
}  // namespace tulvo::engine
