/*
 * Tests the eases, the reading of keys and the effect and motion queries built on them. Expected
 * values are worked out by hand, and edge cases cover times outside the range, missing keys and
 * keys that share a frame.
 */
#include "internal/engine/eval/keys.h"

#include <gtest/gtest.h>

#include "internal/engine/model/vocab.h"

namespace tulvo::engine {
namespace {

TEST(Ease, EveryNameRunsFromZeroToOne) {
  std::vector<std::string_view> names(Eases.begin(), Eases.end());
  // An empty and an unknown name take the linear path, which must meet the same ends.
  names.push_back("");
  names.push_back("wobble");
  for (std::string_view n : names) {
    EXPECT_DOUBLE_EQ(Ease(n, 0), 0) << n;
    EXPECT_DOUBLE_EQ(Ease(n, 1), 1) << n;
    EXPECT_DOUBLE_EQ(Ease(n, -0.5), 0) << n;
    EXPECT_DOUBLE_EQ(Ease(n, 1.5), 1) << n;
  }
}

TEST(Ease, Shapes) {
  struct Case {
    const char* name;
    double t, want;
  };
  const Case cases[] = {
      {"linear", 0.3, 0.3},     {"", 0.3, 0.3},           {"in", 0.5, 0.125},  {"out", 0.5, 0.875},
      {"inout", 0.25, 0.0625},  {"inout", 0.75, 0.9375},  {"inout", 0.5, 0.5}, {"hold", 0.999, 0},
      {"back", 0.8, 1.0464506}, {"back", 0.2, 0.7058022}, {"in", 1.5, 1},
  };
  for (const Case& c : cases) EXPECT_NEAR(Ease(c.name, c.t), c.want, 1e-4) << c.name << " " << c.t;
  // Back must really pass 1, not just come near it.
  EXPECT_GT(Ease("back", 0.8), 1);
}

TEST(Value, BetweenAndBeyondTheKeys) {
  const std::vector<Key> keys{{0, 1, "out"}, {10, 2, ""}};
  // Halfway, out gives 1 - 0.125 = 0.875, so the value is 1 + 0.875; the base of 7 plays no part
  // once there are keys.
  EXPECT_DOUBLE_EQ(Value(keys, 5, 7), 1.875);
  EXPECT_DOUBLE_EQ(Value(keys, -3, 7), 1);
  EXPECT_DOUBLE_EQ(Value(keys, 12, 7), 2);
  EXPECT_DOUBLE_EQ(Value({}, 5, 7), 7);
  EXPECT_DOUBLE_EQ(Value({{4, 3, "in"}}, 9, 7), 3);
}

TEST(Value, KeysOnOneFrameMakeAJump) {
  // Just before frame 10 the value still heads for 10; on the frame it is already 20, and the next
  // segment starts from there.
  const std::vector<Key> mid{{0, 0, ""}, {10, 10, ""}, {10, 20, ""}, {20, 30, ""}};
  EXPECT_DOUBLE_EQ(Value(mid, 9.5, 0), 9.5);
  EXPECT_DOUBLE_EQ(Value(mid, 10, 0), 20);
  EXPECT_DOUBLE_EQ(Value(mid, 15, 0), 25);

  // At the very first frame the first of the two keys wins. From then on the later one leads: 3 +
  // 0.1 * 2 = 3.2 at frame 6.
  const std::vector<Key> first{{5, 1, ""}, {5, 3, ""}, {15, 5, ""}};
  EXPECT_DOUBLE_EQ(Value(first, 5, 0), 1);
  EXPECT_DOUBLE_EQ(Value(first, 6, 0), 3.2);
  EXPECT_DOUBLE_EQ(Value(first, 4, 0), 1);
}

TEST(Value, LeftKeysEaseShapesTheSegment) {
  const std::vector<Key> keys{{0, 0, "hold"}, {10, 10, "in"}, {20, 20, ""}};
  EXPECT_DOUBLE_EQ(Value(keys, 9, 0), 0);
  // Halfway through the second segment, in gives 0.125, so the value is 10 + 1.25.
  EXPECT_DOUBLE_EQ(Value(keys, 15, 0), 11.25);
}

Clip withEffects() {
  Clip c;
  c.len = 10;
  c.fx = {Effect{}, Effect{}, Effect{}};
  c.fx[0].kind = "glow";
  c.fx[0].amount = 0.5;
  c.fx[1].kind = "blur";
  c.fx[1].amount = 0.2;
  c.fx[2].kind = "glow";
  c.fx[2].amount = 0.9;
  return c;
}

TEST(Effects, FirstOfAKindAndItsKeyedAmount) {
  Clip c = withEffects();
  Effect* glow = EffectOf(c, "glow");
  // The pointer leads into the clip's own list, and the second glow is passed over.
  ASSERT_EQ(glow, &c.fx[0]);
  EXPECT_EQ(EffectOf(c, "grain"), nullptr);

  EXPECT_DOUBLE_EQ(Amount(c, *glow, 4), 0.5);
  c.anim["glow"] = {{0, 0, ""}, {10, 1, ""}};
  EXPECT_DOUBLE_EQ(Amount(c, *glow, 4), 0.4);
  EXPECT_DOUBLE_EQ(Amount(c, c.fx[1], 4), 0.2);
}

TEST(Moving, PlacementKeysOrShake) {
  struct Case {
    const char* value;
    std::size_t keys;
    bool want;
  };
  const Case cases[] = {{"scale", 1, false},   {"scale", 2, true},    {"x", 2, true},
                        {"rot_y", 3, true},    {"pin2y", 2, true},    {"pin3x", 2, true},
                        {"opacity", 2, false}, {"exposure", 5, false}};
  for (const Case& c : cases) {
    Clip clip;
    // The keys are all default and so equal: Moving counts them and does not compare their values.
    clip.anim[c.value] = std::vector<Key>(c.keys);
    EXPECT_EQ(Moving(clip), c.want) << c.value << " with " << c.keys;
  }
  Clip shaking;
  shaking.fx.emplace_back().kind = "shake";  // even at amount 0
  EXPECT_TRUE(Moving(shaking));
  EXPECT_FALSE(Moving(withEffects()));
}

}  // namespace
}  // namespace tulvo::engine
