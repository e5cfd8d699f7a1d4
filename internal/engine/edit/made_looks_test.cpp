// The commands built on the look and layer rules: keyframe, effect, title,
// solid, motion_clip and transition, and what set carries to partners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace ::tulvo::engine::testing;

// The 40-frame source is there to make speed ramps and dissolves run out of frames.
const Sources& sources() {
  static const Sources s = tableOf({sourceOf("s1", 1000), sourceOf("short", 40)});
  return s;
}

// V1: c0 then c1, cut at 50; A1: a0, a1 (c1's sound, linked); V2: the
// title t1; V3 locked; V4 empty.
Timeline fixture() {
  // Picture and sound share place, length and in point as well as the link, so changes to one can
  // be carried to the other.
  Clip c1 = clipOn("c1", "V1", 50, 50, 100);
  Clip a1 = clipOn("a1", "A1", 50, 50, 100);
  c1.link = a1.link = "l1";
  Clip t1 = titleOn("t1", "V2", 0, 50);
  t1.title->size = 0.06;
  t1.title->y = 0.5;
  t1.title->color = "#ffffff";
  // The clip on V4 starts at frame 10 of 40, which leaves 30 frames ahead and 10 behind for the
  // ramp refusals.
  return timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("V3", true), trackOf("V4"), trackOf("A1")},
      {clipOn("c0", "V1", 0, 50, 0), c1, clipOn("a0", "A1", 0, 50, 0), a1, t1,
       clipOn("sh", "V4", 0, 10, 10, "short")});
}

// Commands in one list build on each other. A command that doesn't parse is reported with its
// JSON, and the rest still run.
Applied run(const Timeline& t, const std::vector<std::string>& ops) {
  std::vector<Op> list;
  for (const std::string& j : ops) {
    Op o;
    EXPECT_TRUE(jsonform::fromJSON(j, o).ok()) << j;
    list.push_back(std::move(o));
  }
  return Apply(sources(), t, list);
}

// Empty when the command goes through, so an unexpected success shows as a mismatch with the
// wanted text.
std::string refusal(const std::string& json) {
  Applied r = run(fixture(), {json});
  return r ? "" : r.error().Msg;
}

// Starts from a new fixture on each call, so a second call within a test doesn't see the first
// one's edits.
Timeline after(const std::vector<std::string>& ops) {
  Applied r = run(fixture(), ops);
  EXPECT_TRUE(r.ok()) << ops.back() << ": " << r.error().Msg;
  return r ? r.timeline() : Timeline{};
}

// The result refers into the timeline passed in and is valid only until that is assigned again.
const Clip& of(const Timeline& t, const std::string& id) {
  static const Clip none;
  const Clip* c = clip(t, id);
  return c ? *c : none;
}

TEST(MadeLooks, Refusals) {
  struct Case {
    std::string op;
    std::string want;
  };
  // The title fades are refused on V5 because V1, V2 and V4 are taken at frame 0 and V3 is locked,
  // so the clip is placed on a new track before its look is checked. Fades of 3 and 3 make 6, over
  // its 5 frames. The ramps count source frames: 10 frames at speed 4 need 40 with 30 left, and at
  // -2 they run back 20 with 10 before the in point.
  const std::vector<Case> cases{
      {R"({"op":"keyframe","clip":"zz","value":"x","key":{"f":0,"v":0}})", "no clip zz"},
      {R"({"op":"keyframe","clip":"c1","key":{"f":0,"v":0}})",
       "keyframe needs value and key {f, v}"},
      {R"({"op":"keyframe","clip":"c1","value":"x"})", "keyframe needs value and key {f, v}"},
      {R"({"op":"keyframe","clip":"a1","value":"x","key":{"f":0,"v":0}})",
       "s1 on A1 has no picture: on sound, keys move gain, pan and speed"},
      {R"({"op":"effect","clip":"c1"})", "effect needs effect {kind, amount}"},
      {R"({"op":"effect","clip":"a1","effect":{"kind":"blur","amount":1}})",
       "s1 on A1 has no picture"},
      {R"({"op":"title","len":0})", "a title needs a place (at) and a length (len)"},
      {R"({"op":"title","at":-1,"len":5})", "a title needs a place (at) and a length (len)"},
      {R"({"op":"title","len":1048577})", "a title is at most 1048576 frames long"},
      {R"({"op":"title","len":5,"track":"A1"})", "A1 is not a video track"},
      {R"({"op":"title","len":5,"track":"V3"})", "track V3 is locked"},
      {R"({"op":"title","len":5,"size":0.5})", "size is 0.02 to 0.3 of the picture's height"},
      {R"({"op":"title","len":5,"fade_in":3,"fade_out":3})",
       "fades of 3 and 3 frames don't fit in the title “” on V5 (5 frames)"},
      {R"({"op":"title","len":5,"text":"Hi","opacity":2})", "opacity is 0 to 1"},
      // Without text, the record goes through the title rules.
      {R"({"op":"title","len":5})", "a title needs text, or a fill colour for a solid"},
      {R"({"op":"solid","len":0})", "a solid needs a place (at) and a length (len)"},
      {R"({"op":"solid","len":5,"color":"#12345"})", "color is #rrggbb"},
      {R"({"op":"motion_clip","len":0})", "a motion clip needs a place (at) and a length (len)"},
      {R"({"op":"motion_clip","len":1048577,"motion":{"name":"a"}})",
       "a motion clip is at most 1048576 frames long"},
      {R"({"op":"motion_clip","len":5})",
       "a motion clip needs its composition (motion.name, a folder in the project's Motion "
       "folder)"},
      {R"({"op":"motion_clip","len":5,"motion":{"name":"a"},"blend":"glow"})",
       "blend is one of normal, multiply, screen, overlay, soft_light, hard_light, add, "
       "difference, darken, lighten"},
      {R"({"op":"transition","clip":"zz","kind":"dissolve"})", "no clip zz"},
      {R"({"op":"transition","clip":"a1","kind":"dissolve"})", "src s1 on A1 has no picture"},
      {R"({"op":"transition","clip":"c1","kind":"push","dir":"north"})",
       "dir is left, right, up or down"},
      {R"({"op":"transition","clip":"c0","kind":"dissolve","len":4})",
       "nothing cuts into src s1 on V1: a transition needs a clip right before it"},
      {R"({"op":"set","clip":"sh","anim":{"speed":[{"f":0,"v":4}]}})",
       "that ramp needs 40 source frames from src short on V4's in point, and src short has 30"},
      {R"({"op":"set","clip":"sh","anim":{"speed":[{"f":0,"v":-2}]}})",
       "that ramp runs 20 frames back from src short on V4's in point, and it has 10 before it"},
  };
  for (const Case& tc : cases) EXPECT_EQ(refusal(tc.op), tc.want) << tc.op;
}

TEST(MadeLooks, KeyframeReplacesTheKeyAtItsFrameAndRemovesTheLastOne) {
  // Keys are sent out of order, and one frame twice. The result must be sorted by frame, with 0.3
  // in place of 0.1 at frame 10 and the first key untouched; the key on y must not mix with those
  // on x.
  Timeline t = after({R"({"op":"keyframe","clip":"c1","value":"x","key":{"f":10,"v":0.1}})",
                      R"({"op":"keyframe","clip":"c1","value":"x","key":{"f":0,"v":0.2}})",
                      R"({"op":"keyframe","clip":"c1","value":"x","key":{"f":10,"v":0.3}})",
                      R"({"op":"keyframe","clip":"c1","value":"y","key":{"f":0,"v":0}})"});
  const auto& x = of(t, "c1").anim.at("x");
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[0].v, 0.2);
  EXPECT_EQ(x[1].f, 10);
  EXPECT_EQ(x[1].v, 0.3);
  // Removing needs only the frame, and once the last key is gone the value's entry goes too, so no
  // empty list is left in anim.
  t = after({R"({"op":"keyframe","clip":"c1","value":"y","key":{"f":3,"v":0}})",
             R"({"op":"keyframe","clip":"c1","value":"y","key":{"f":3},"remove":true})"});
  EXPECT_FALSE(of(t, "c1").anim.contains("y"));
}

TEST(MadeLooks, EffectReplacesItsKindAtTheEnd) {
  // A clip holds one effect of a kind. The second blur takes the place of the first but goes to
  // the end, so glow comes first: sending an effect again also changes the order.
  Timeline t = after({R"({"op":"effect","clip":"c1","effect":{"kind":"blur","amount":0.2}})",
                      R"({"op":"effect","clip":"c1","effect":{"kind":"glow","amount":0.3}})",
                      R"({"op":"effect","clip":"c1","effect":{"kind":"blur","amount":0.4}})"});
  const auto& fx = of(t, "c1").fx;
  ASSERT_EQ(fx.size(), 2u);
  EXPECT_EQ(fx[0].kind, "glow");
  EXPECT_EQ(fx[1].kind, "blur");
  EXPECT_EQ(fx[1].amount, 0.4);
  // The kind alone finds the effect to remove; no amount is given.
  t = after({R"({"op":"effect","clip":"c1","effect":{"kind":"blur","amount":0.2}})",
             R"({"op":"effect","clip":"c1","effect":{"kind":"blur"},"remove":true})"});
  EXPECT_TRUE(of(t, "c1").fx.empty());
}

TEST(MadeLooks, TitleAndSolidRecords) {
  // Naming V4 clears [0,20) there first. The fixture's clip lies wholly inside that range, so it
  // leaves no remainder and the title gets the first new id, c101.
  Timeline t = after(
      {R"({"op":"title","at":0,"len":20,"track":"V4","text":"  Hi  ","opacity":0.5,"scale":3})"});
  const Clip& c = of(t, "c101");
  ASSERT_TRUE(c.title.has_value());
  EXPECT_EQ(c.track, "V4");
  EXPECT_EQ(c.title->text, "Hi");
  EXPECT_EQ(c.title->size, 0.06);
  EXPECT_EQ(c.title->y, 0.82);
  EXPECT_EQ(c.title->color, "#ffffff");
  ASSERT_TRUE(c.layer.has_value());
  EXPECT_EQ(c.layer->opacity, 0.5);
  EXPECT_EQ(c.layer->scale, 1) << "only opacity, blend, anim and fx are applied";

  // The command's own colour is applied over the look's and stored in lower case.
  t = after({R"({"op":"title","at":0,"len":20,"text":"Hi","look":"headline","color":"#ABCDEF"})"});
  EXPECT_EQ(clip(t, "c101")->title->look, "headline");
  EXPECT_EQ(clip(t, "c101")->title->color, "#abcdef");

  // The second solid starts at 30, clear of the first one's [0,20), so both survive on the one
  // track. The colour goes to the fill in lower case.
  t = after({R"({"op":"solid","at":0,"len":20,"track":"V4"})",
             R"({"op":"solid","at":30,"len":5,"track":"V4","color":"#ABCDEF","fade_in":2})"});
  // The title colour stays empty because makeTitled passes a colour on only for titles. The empty
  // text is accepted here, where a title is refused, because the solid has a fill.
  const Clip& black = *clip(t, "c101");
  EXPECT_EQ(black.title->fill, "#000000");
  EXPECT_EQ(black.title->text, "");
  EXPECT_EQ(black.title->color, "");
  EXPECT_EQ(black.title->y, 0.5);
  EXPECT_EQ(clip(t, "c102")->title->fill, "#abcdef");
  EXPECT_EQ(clip(t, "c102")->fade_in, 2);
}

TEST(MadeLooks, MotionClipTakesACopyOfItsCompositionAndItsFades) {
  // A fade in of -3 is clamped to 0 here, since cmdMotionClip sets the fades itself and doesn't go
  // through setLook, which would refuse it. The empty key list under "a" doesn't reach the clip.
  Timeline t = after(
      {R"({"op":"motion_clip","at":0,"len":20,"track":"V4","motion":{"name":"intro","keys":{"a":[]}},"opacity":0.5,"fade_in":-3,"fade_out":4})"});
  const Clip& c = of(t, "c101");
  ASSERT_TRUE(c.motion.has_value());
  EXPECT_EQ(c.motion->name, "intro");
  EXPECT_TRUE(c.motion->keys.empty());
  EXPECT_EQ(c.layer->opacity, 0.5);
  EXPECT_EQ(c.fade_in, 0);
  EXPECT_EQ(c.fade_out, 4);
}

TEST(MadeLooks, LinkedCarriesFadesAndDissolvesToPartners) {
  // Fades stay on the one clip unless linked is given, unlike speed and freeze, which reach a
  // matching partner without it.
  Timeline t = after({R"({"op":"set","clip":"c1","fade_in":5,"fade_out":8,"linked":true})"});
  EXPECT_EQ(of(t, "a1").fade_in, 5);
  EXPECT_EQ(of(t, "a1").fade_out, 8);
  t = after({R"({"op":"set","clip":"c1","fade_in":5})"});
  EXPECT_EQ(of(t, "a1").fade_in, 0) << "only with linked";

  // The sound has a cut at 50 as well, with enough spare frames on both sides for 6, so the
  // partner can take the same dissolve.
  t = after({R"({"op":"transition","clip":"c1","kind":"dissolve","len":6,"linked":true})"});
  EXPECT_EQ(of(t, "c1").dissolve, 6);
  EXPECT_EQ(of(t, "a1").dissolve, 6);
}

TEST(MadeLooks, APartnersDissolveMustFitItsHandles) {
  // The partner's clip before it has no frames past its out point, and the
  // partner none before its in point.
  Timeline base = fixture();
  // The clip before the partner now uses all 40 frames of the short source. Moving it to 10 keeps
  // its end at 10 + 40 = 50, so it still cuts into the partner and only the handles are missing.
  clip(base, "a0")->src = "short";
  clip(base, "a0")->at = 10;
  clip(base, "a0")->len = 40;
  clip(base, "a1")->src = "short";
  clip(base, "a1")->in = 0;
  // The picture has room for 10 frames and gets them. The partner is passed over without a
  // refusal, so a carried dissolve that doesn't fit never fails the command.
  Applied r = run(base, {R"({"op":"set","clip":"c1","dissolve":10,"linked":true})"});
  ASSERT_TRUE(r.ok()) << r.error().Msg;
  EXPECT_EQ(of(r.timeline(), "c1").dissolve, 10);
  EXPECT_EQ(of(r.timeline(), "a1").dissolve, 0);
}

}  // namespace
}  // namespace tulvo::engine
