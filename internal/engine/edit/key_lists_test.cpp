/*
 * Checks the rules for writing a clip's keys and effects: which names may be keyed, what is
 * refused and with which words, and how lists are sorted, replaced and cleared. Refusals are
 * compared as text, with an empty string for success, so one table can hold both outcomes. The
 * last tests cover the two functions that return no status, where the clip's resulting lists are
 * the whole answer.
 */
#include "internal/engine/edit/key_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/model/vocab.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;

Key key(int64_t f, double v, std::string ease = "") { return Key{f, v, std::move(ease)}; }

// An empty string stands for success, which lets the tables below list accepted values next to
// refused ones.
std::string refusal(const errs::Status& s) { return s ? "" : s.error().message(); }

TEST(Animatable, TakesTableNamesEffectKindsAndMaskValues) {
  for (const char* name :
       {"scale", "pan", "pin3y", "blur", "fill_blur", "mask0.feather", "mask12.x"})
    EXPECT_TRUE(animatable(name)) << name;
  // Names are matched exactly, so capitals fail. "mask0.w" fails because a mask's width cannot be
  // keyed, and "mask0.x.y" because the whole name must match.
  for (const char* name : {"Scale", "mask.x", "mask0.w", "mask-1.x", "mask0.x.y", "", "fade"})
    EXPECT_FALSE(animatable(name)) << name;
}

TEST(SetKeys, SortsByFrameKeepingTheOrderOfEqualFrames) {
  Clip c;
  ASSERT_TRUE(setKeys(c, {{"x", {key(10, 1), key(0, 2), key(10, 3)}}}));
  // The two keys on frame 10 stay in the order given, 1 before 3.
  EXPECT_THAT(c.anim["x"], ElementsAre(key(0, 2), key(10, 1), key(10, 3)));
}

TEST(SetKeys, EmptyListRemovesTheValueAndTheMapWithIt) {
  Clip c;
  c.anim = {{"scale", {key(0, 1)}}, {"x", {key(0, 1)}}};
  ASSERT_TRUE(setKeys(c, {{"scale", {}}}));
  EXPECT_EQ(c.anim.count("scale"), 0u);
  EXPECT_EQ(c.anim.count("x"), 1u);
  ASSERT_TRUE(setKeys(c, {{"x", {}}}));
  // With its last value removed the map is empty, and the clip's JSON must then not mention it at
  // all.
  EXPECT_EQ(jsonform::toJSON(c).find("anim"), std::string::npos);
}

TEST(SetKeys, ChecksNamesEasesAndRanges) {
  // The full refusal text, spelled out so that a change to the table of keyed names shows up here.
  const std::string longName =
      "keyframes move scale, x, y, rot, rot_x, rot_y, opacity, speed, exposure, contrast, "
      "saturation, temp, tint, hue, crop_l, crop_r, crop_t, crop_b, pin0x, pin0y, pin1x, pin1y, "
      "pin2x, pin2y, pin3x, pin3y, gain, pan, a mask's mask<i>.x, y, s, rot, feather or "
      "opacity, or an effect's amount by its kind";
  struct Case {
    std::string name;
    Key k;
    std::string want;
  };
  const std::vector<Case> cases{
      {"scale", key(0, 0.01), ""},
      {"scale", key(0, 20), ""},
      {"scale", key(0, 0.009), "scale is 0.01 to 20"},
      {"opacity", key(0, 1.01), "opacity is 0 to 1"},
      {"speed", key(0, 0), ""},
      {"speed", key(0, -20), ""},
      {"speed", key(0, 20.5), "keyframed speed is -20 to 20: below 0 runs backwards, 0 holds"},
      {"x", key(-5, 5), ""},
      {"x", key(0, std::numeric_limits<double>::infinity()), "a key's value is a number"},
      {"x", key(0, 1, "bounce"), "ease is linear, in, out, inout, hold, back"},
      {"x", key(0, 1, "hold"), ""},
      {"blur", key(0, 0.5), ""},
      {"mask.x", key(0, 1), longName},
      {"Scale", key(0, 1), longName},
  };
  for (const Case& tc : cases) {
    Clip c;
    // A good key comes first in each list, so a refusal shows that the check goes on to later
    // keys. Frame 3 also comes after the case's frame 0.
    EXPECT_EQ(refusal(setKeys(c, {{tc.name, {key(3, 1), tc.k}}})), tc.want) << tc.name;
  }
}

Effect fx(std::string kind, double amount = 0.5) {
  Effect e;
  e.kind = std::move(kind);
  e.amount = amount;
  return e;
}

TEST(SetFX, ChecksEveryEffectInOrderAndKeepsTheListOnRefusal) {
  std::string kinds;
  // Built from the same table as the message, so a new effect kind does not break the expected
  // text.
  for (const KindDoc& k : FXKinds) kinds += (kinds.empty() ? "" : ", ") + std::string(k.Kind);
  // Takes the effect by value and returns the changed copy, so each case can spoil one field in
  // place.
  auto with = [](Effect e, auto change) {
    change(e);
    return e;
  };
  struct Case {
    std::vector<Effect> list;
    std::string want;
  };
  const std::vector<Case> cases{
      {{fx("sparkle")}, "an effect is one of " + kinds},
      {{fx("glow"), fx("blur"), fx("glow")}, "glow is on the clip twice"},
      {{fx("glow", 1.2)}, "an effect's amount is 0 to 1"},
      {{fx("glow", -0.1)}, "an effect's amount is 0 to 1"},
      {{with(fx("glow"), [](Effect& e) { e.matte_blur = 2; })},
       "an effect's size, matte_blur, low and high are 0 to 1"},
      {{with(fx("chroma_key"), [](Effect& e) { e.choke = -1.5; })}, "an effect's choke is -1 to 1"},
      {{with(fx("glow"), [](Effect& e) { e.color = "orange"; })}, "color is #rrggbb"},
      // The kind is tested before the amount.
      {{fx("sparkle", 5)}, "an effect is one of " + kinds},
  };
  for (const Case& tc : cases) {
    Clip c;
    // The clip starts with an effect that no case gives, so finding it alone afterwards proves the
    // refused list was not stored in part.
    c.fx = {fx("mono")};
    EXPECT_EQ(refusal(setFX(c, tc.list)), tc.want);
    EXPECT_THAT(c.fx, ElementsAre(fx("mono")));
  }
}

TEST(SetFX, StoresColoursLowerCasedAndClearsWithAnEmptyList) {
  Clip c;
  Effect glow = fx("glow");
  glow.color = "#FF8800";
  // Keyed ahead of the effects to show that replacing and clearing them leaves the keys alone.
  c.anim = {{"glow", {key(0, 1)}}};
  ASSERT_TRUE(setFX(c, {glow, fx("blur")}));
  ASSERT_EQ(c.fx.size(), 2u);
  EXPECT_EQ(c.fx[0].color, "#ff8800");
  EXPECT_EQ(c.fx[1].kind, "blur");
  ASSERT_TRUE(setFX(c, {}));
  EXPECT_TRUE(c.fx.empty());
  EXPECT_EQ(c.anim.count("glow"), 1u);  // keys of an effect kind stay
}

TEST(PutKeys, ReplacesTheOldKeysOfTheRangeOnly) {
  Clip c;
  c.anim = {{"x", {key(3, 1), key(5, 1), key(10, 1), key(12, 1)}}};
  // Frames 5 and 10 both go, as both ends count. The new keys on 20 and 3 lie outside the range
  // and are kept, with the old key on 3 ahead of the new one.
  putKeys(c, "x", 5, 10, {key(20, 2), key(3, 2)});
  EXPECT_THAT(c.anim["x"], ElementsAre(key(3, 1), key(3, 2), key(12, 1), key(20, 2)));
  // Nothing is left and nothing is added, so the entry for x goes as well and the map is empty.
  putKeys(c, "x", 0, 100, {});
  EXPECT_TRUE(c.anim.empty());
}

TEST(AddFX, OverwritesTheWholeEffectOfItsKind) {
  Clip c;
  Effect old = fx("motion_blur", 0.2);
  // Set only on the old effect, so the comparison below fails if addFX changes the amount and
  // leaves the size.
  old.size = 0.3;
  c.fx = {fx("glow"), old};
  addFX(c, fx("motion_blur", 0.6));
  EXPECT_THAT(c.fx, ElementsAre(fx("glow"), fx("motion_blur", 0.6)));
  // No blur is on the clip yet, so this one goes to the end of the list.
  addFX(c, fx("blur"));
  EXPECT_EQ(c.fx.back().kind, "blur");
}

}  // namespace
}  // namespace tulvo::engine
