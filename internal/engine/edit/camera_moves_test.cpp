/*
 * Checks the direction words, then runs motion on small clips built in memory and reads back the
 * keys and effects left on them. The clip carries all the state: a move's starting value comes
 * from the keys or layer already on it, so a second move on the same clip builds on the first.
 * Most cases therefore get a fresh clip, and those that reuse one do so to test that carry-over.
 * Helpers read the result in two ways, as the frames where keys sit and as the value of the curve
 * at a frame.
 */
#include "internal/engine/edit/camera_moves.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/eval/keys.h"

namespace tulvo::engine {
namespace {

// The clip has no keys and no layer, so moves on it start from scale 1 and x and y 0, the bases
// the expected numbers below assume.
Clip clipOf(int64_t len) {
  Clip c;
  c.id = "c1";
  c.track = "V1";
  c.len = len;
  return c;
}

// Keeps the stored order and repeated frames, so two keys on one frame show up as such. A value
// with no entry in anim makes at() throw instead of giving an empty list.
std::vector<int64_t> frames(const Clip& c, const std::string& name) {
  std::vector<int64_t> out;
  for (const Key& k : c.anim.at(name)) out.push_back(k.f);
  return out;
}

double at(const Clip& c, const std::string& name, double f) {
  return Value(c.anim.at(name), f, -99);
}

TEST(DirXY, TurnsWordsIntoSteps) {
  EXPECT_EQ(dirXY("up"), (Step{0, -1}));
  EXPECT_EQ(dirXY("down"), (Step{0, 1}));
  EXPECT_EQ(dirXY("left"), (Step{-1, 0}));
  EXPECT_EQ(dirXY("right"), (Step{1, 0}));
  EXPECT_EQ(dirXY(""), (Step{1, 0}));
  EXPECT_EQ(dirXY("Up"), (Step{1, 0}));
}

// Each move on a plain 30-frame clip, read back at sample frames.
TEST(Motion, WritesTheMovesKeys) {
  struct Sample {
    std::string name;
    double f;
    double want;
  };
  struct Case {
    std::string kind;
    int64_t a, n;
    std::string dir;
    double amount;
    std::vector<Sample> samples;
  };
  // Amount scales the change, not the whole value: push_in adds 0.1 per unit, so 2 ends at 1 + 0.2
  // = 1.2, and the 0 in the first row counts as 1. whip_in starts 1.3 along the direction step and
  // lands on the base, while whip_out leaves against the step, so "right" ends at x -1.3.
  const Case cases[] = {
      {"push_in", 0, 30, "", 0, {{"scale", 0, 1}, {"scale", 15, 1.05}, {"scale", 30, 1.1}}},
      {"push_in", 10, 10, "", 2, {{"scale", 10, 1}, {"scale", 20, 1.2}}},
      {"pull_out", 0, 30, "", 1, {{"scale", 0, 1.1}, {"scale", 30, 1}}},
      {"pop", 0, 30, "", 1, {{"scale", 0, 1}, {"scale", 10, 1.12}, {"scale", 30, 1}}},
      {"slam", 2, 5, "", 1, {{"scale", 2, 1.45}, {"scale", 7, 1}}},
      {"spin_in",
       0,
       8,
       "",
       0.5,
       {{"rot", 0, -45}, {"rot", 8, 0}, {"scale", 0, 0.5}, {"scale", 8, 1}}},
      {"whip_in", 0, 6, "left", 1, {{"x", 0, -1.3}, {"x", 6, 0}, {"y", 0, 0}}},
      {"whip_in", 0, 6, "down", 1, {{"y", 0, 1.3}, {"y", 6, 0}, {"x", 0, 0}}},
      {"whip_out", 24, 6, "right", 1, {{"x", 24, 0}, {"x", 30, -1.3}}},
      {"drift", 0, 30, "up", 1, {{"y", 0, 0}, {"y", 30, -0.03}, {"x", 30, 0}}},
      {"drift", 0, 30, "", 2, {{"x", 30, 0.06}, {"scale", 0, 1.06}, {"scale", 30, 1.06}}},
      {"ken_burns", 0, 30, "", 1, {{"scale", 0, 1.04}, {"scale", 30, 1.04 * 1.12}}},
      // The pan is 90 % of half the margin that scale 1.04 leaves.
      {"ken_burns", 0, 30, "left", 1, {{"x", 0, 0.018}, {"x", 30, -0.018}, {"y", 0, 0}}},
  };
  for (const Case& k : cases) {
    Clip c = clipOf(30);
    ASSERT_TRUE(motion(c, k.kind, k.a, k.n, k.dir, k.amount)) << k.kind;
    for (const Sample& s : k.samples)
      EXPECT_NEAR(at(c, s.name, s.f), s.want, 1e-9)
          << k.kind << " " << k.dir << " " << s.name << " at " << s.f;
  }
}

TEST(Motion, WritesOnlyTheValuesItNames) {
  struct Case {
    std::string kind;
    std::string dir;
    std::vector<std::string> names;
  };
  // Names are compared in the order anim is walked, so each list has to stay alphabetical. A
  // sideways drift also writes scale, an upward one does not, and ken_burns writes x and y only
  // when given a direction.
  const Case cases[] = {
      {"drift", "up", {"x", "y"}},       {"drift", "left", {"scale", "x", "y"}},
      {"ken_burns", "", {"scale"}},      {"ken_burns", "down", {"scale", "x", "y"}},
      {"spin_in", "", {"rot", "scale"}}, {"shake", "", {"shake"}},
  };
  for (const Case& k : cases) {
    Clip c = clipOf(30);
    c.anim["opacity"] = {Key{3, 0.5, ""}};
    ASSERT_TRUE(motion(c, k.kind, 0, 30, k.dir, 1));
    std::vector<std::string> names;
    for (const auto& [name, keys] : c.anim)
      if (name != "opacity") names.push_back(name);
    EXPECT_EQ(names, k.names) << k.kind << " " << k.dir;
    EXPECT_EQ(c.anim.at("opacity"), (std::vector<Key>{{3, 0.5, ""}}));
  }
}

TEST(Motion, MiddleKeysOfPopAndPunchIn) {
  struct Case {
    std::string kind;
    int64_t n;
    std::vector<int64_t> want;
  };
  // A pop peaks a third of the way in, 30 / 3 = 10 frames after 5, but at least one frame in, so a
  // length of 2 peaks on 6. The punch peaks within three frames in these cases, however long the
  // move is.
  const Case cases[] = {
      {"pop", 2, {5, 6, 7}},       {"pop", 30, {5, 15, 35}},   {"punch_in", 40, {5, 8, 45}},
      {"punch_in", 8, {5, 7, 13}}, {"punch_in", 3, {5, 6, 8}},
  };
  for (const Case& k : cases) {
    Clip c = clipOf(60);
    ASSERT_TRUE(motion(c, k.kind, 5, k.n, "", 1));
    EXPECT_EQ(frames(c, "scale"), k.want) << k.kind << " " << k.n;
  }
  // The punch holds its peak until the last key drops it back.
  Clip c = clipOf(60);
  ASSERT_TRUE(motion(c, "punch_in", 0, 40, "", 1));
  // Half a frame before the last key the value is still the full 1.15; an eased return would
  // already read lower here.
  EXPECT_NEAR(at(c, "scale", 39.5), 1.15, 1e-9);
  EXPECT_NEAR(at(c, "scale", 40), 1, 1e-9);
}

TEST(Motion, StartsFromTheKeysOrTheLayerAtItsFirstFrame) {
  Clip keyed = clipOf(30);
  keyed.anim["scale"] = {Key{0, 1, ""}, Key{10, 1.2, ""}};
  ASSERT_TRUE(motion(keyed, "push_in", 10, 20, "", 0));
  EXPECT_NEAR(at(keyed, "scale", 10), 1.2, 1e-9);
  EXPECT_NEAR(at(keyed, "scale", 30), 1.32, 1e-9);
  EXPECT_EQ(frames(keyed, "scale"), (std::vector<int64_t>{0, 10, 30}));

  Clip placed = clipOf(30);
  placed.layer.emplace(Layer{.opacity = 1, .scale = 1.5, .x = 0.2, .y = -0.1});
  ASSERT_TRUE(motion(placed, "whip_out", 0, 6, "up", 1));
  EXPECT_NEAR(at(placed, "x", 6), 0.2, 1e-9);
  EXPECT_NEAR(at(placed, "y", 6), -0.1 + 1.3, 1e-9);
  // whip_out keyed only x and y, so scale still has no keys and its base comes from the layer's
  // 1.5.
  ASSERT_TRUE(motion(placed, "slam", 10, 5, "", 1));
  EXPECT_NEAR(at(placed, "scale", 10), 1.5 * 1.45, 1e-9);
  // Drift and ken_burns keep the picture covering the frame.
  Clip small = clipOf(30);
  small.layer.emplace(Layer{.opacity = 1, .scale = 0.5});
  ASSERT_TRUE(motion(small, "drift", 0, 30, "", 1));
  EXPECT_NEAR(at(small, "scale", 0), 1.06, 1e-9);
}

TEST(Motion, ReplacesKeysInsideItsRangeOnly) {
  Clip c = clipOf(40);
  // Frame 10 lies 8 of the 10 frames from key 2 to key 12, so the base is 3 + 0.8 * (4 - 3) = 3.8.
  // Key 12 falls inside 10 to 30 and goes; keys 2 and 35 lie outside and stay.
  c.anim["scale"] = {Key{2, 3, ""}, Key{12, 4, ""}, Key{35, 5, ""}};
  ASSERT_TRUE(motion(c, "push_in", 10, 20, "", 1));
  // The base is read before the old keys in the range go: 3.8 at frame 10.
  const std::vector<Key>& keys = c.anim.at("scale");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], (Key{2, 3, ""}));
  EXPECT_EQ(keys[1].f, 10);
  EXPECT_NEAR(keys[1].v, 3.8, 1e-9);
  EXPECT_EQ(keys[1].ease, "inout");
  EXPECT_EQ(keys[2].f, 30);
  EXPECT_NEAR(keys[2].v, 3.8 * 1.1, 1e-9);
  EXPECT_EQ(keys[3], (Key{35, 5, ""}));
}

TEST(Motion, ARangePastTheEndStopsAtLen) {
  Clip c = clipOf(20);
  ASSERT_TRUE(motion(c, "push_in", 5, 100, "", 1));
  EXPECT_EQ(frames(c, "scale"), (std::vector<int64_t>{5, 20}));
  // A length near the largest count does not wrap.
  ASSERT_TRUE(motion(c, "slam", 15, INT64_MAX, "", 1));
  // The slam's last key takes the place of the push_in key on frame 20, as the end of the range is
  // part of what a move replaces.
  EXPECT_EQ(frames(c, "scale"), (std::vector<int64_t>{5, 15, 20}));
  // A pop on the clip's last frame still keys its peak, on frame len.
  Clip edge = clipOf(20);
  // The range 19 to 25 is cut to 19 to 20, which leaves one frame. The peak must sit at least one
  // frame in, so it shares frame 20 with the closing key, and reading frame 20 gives the closing
  // value.
  ASSERT_TRUE(motion(edge, "pop", 19, 6, "", 1));
  EXPECT_EQ(frames(edge, "scale"), (std::vector<int64_t>{19, 20, 20}));
  EXPECT_NEAR(at(edge, "scale", 20), 1, 1e-9);
}

TEST(Motion, ShakeKeysAndEffects) {
  Clip c = clipOf(30);
  c.anim["shake"] = {Key{4, 0.3, ""}};
  c.fx.push_back(Effect{.kind = "shake", .amount = 0.1, .speed = 7});
  ASSERT_TRUE(motion(c, "shake", 5, 10, "", 2));
  // The old key on a - 1 stays ahead of the new first key; the peak is 1.
  EXPECT_EQ(c.anim.at("shake"),
            (std::vector<Key>{{4, 0.3, ""}, {4, 0, ""}, {5, 1, "out"}, {15, 0, ""}}));
  ASSERT_EQ(c.fx.size(), 2u);
  EXPECT_EQ(c.fx[0], (Effect{.kind = "shake", .amount = 0.1, .speed = 7}));
  EXPECT_EQ(c.fx[1], (Effect{.kind = "motion_blur", .amount = 0.5}));

  // With no frame before 0, the leading zero key lands on frame 0 together with the first peak,
  // and frame 0 itself reads 0.
  Clip first = clipOf(30);
  ASSERT_TRUE(motion(first, "shake", 0, 10, "", 0.4));
  EXPECT_EQ(frames(first, "shake"), (std::vector<int64_t>{0, 0, 10}));
  EXPECT_EQ(Value(first.anim.at("shake"), 0, 0), 0);
  EXPECT_EQ(first.fx.front(), (Effect{.kind = "shake"}));
}

TEST(Motion, MotionBlurReplacesTheOldOneWhole) {
  struct Case {
    std::string kind;
    double want;
  };
  const Case cases[] = {{"slam", 0.6}, {"spin_in", 0.7}, {"whip_in", 1}, {"whip_out", 1}};
  for (const Case& k : cases) {
    Clip c = clipOf(30);
    // The size is set here so that the comparison below fails if any field of the old effect
    // survives.
    c.fx.push_back(Effect{.kind = "motion_blur", .amount = 0.2, .size = 0.5});
    ASSERT_TRUE(motion(c, k.kind, 0, 6, "", 1));
    EXPECT_EQ(c.fx, (std::vector<Effect>{{.kind = "motion_blur", .amount = k.want}})) << k.kind;
  }
  Clip calm = clipOf(30);
  ASSERT_TRUE(motion(calm, "push_in", 0, 30, "", 1));
  EXPECT_TRUE(calm.fx.empty());
}

TEST(Motion, RefusesAnUnknownKindAndChangesNothing) {
  Clip c = clipOf(30);
  c.anim["scale"] = {Key{0, 2, ""}};
  const Clip before = c;
  auto s = motion(c, "zoom", 0, 10, "", 1);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "a motion is one of punch_in, push_in, "
            "pull_out, pop, slam, whip_in, whip_out, "
            "shake, drift, spin_in, ken_burns");
  EXPECT_EQ(c, before);
}

}  // namespace
}  // namespace tulvo::engine
