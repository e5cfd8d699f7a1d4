/*
 * Runs follow on small clips and reads back the layer and the x and y keys. The cases cover which
 * frames get keys, what survives on the layer, how far the offset may go, and how clip speed and
 * path order affect the position.
 */
#include "internal/engine/edit/follow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;

PathPoint point(int64_t in, double x, double y) {
  PathPoint p;
  p.in = in;
  p.x = x;
  p.y = y;
  return p;
}

std::vector<int64_t> frames(const std::vector<Key>& keys) {
  std::vector<int64_t> out;
  for (const Key& k : keys) out.push_back(k.f);
  return out;
}

TEST(Follow, KeysEveryThirdFrameAndTheLast) {
  struct Case {
    int64_t len;
    std::vector<int64_t> want;
  };
  // Length 8 needs frame 7 added after 6; at length 7 the last frame is already a multiple of 3
  // and must not appear twice.
  const Case cases[] = {{8, {0, 3, 6, 7}}, {7, {0, 3, 6}}, {1, {0}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    Clip clip;
    clip.len = c.len;
    follow(clip, {point(0, 0.1, 0)}, 1.5, 1, 1);
    EXPECT_EQ(frames(clip.anim.at("x")), c.want) << c.len;
    EXPECT_EQ(frames(clip.anim.at("y")), c.want) << c.len;
  }
}

TEST(Follow, SetsTheScaleAndKeepsTheRestOfTheLayer) {
  Clip bare;
  bare.len = 8;
  bare.anim["scale"] = {Key{0, 1, ""}, Key{7, 2, "out"}};
  // An old key on frame 2 with an ease, which must be gone afterwards; the loop below finds only
  // empty eases.
  bare.anim["x"] = {Key{2, 0.3, "in"}};
  follow(bare, {point(0, 0, 0)}, 1.4, 1, 1);
  ASSERT_TRUE(bare.layer.has_value());
  EXPECT_EQ(bare.layer->scale, 1.4);
  EXPECT_EQ(bare.layer->opacity, 1);
  EXPECT_EQ(bare.anim.at("scale").size(), 2u);
  for (const Key& k : bare.anim.at("x")) EXPECT_EQ(k.ease, "");

  Clip placed;
  placed.len = 4;
  placed.layer.emplace().opacity = 0.5;
  placed.layer->blend = "screen";
  follow(placed, {point(0, 0, 0)}, 2, 1, 1);
  EXPECT_EQ(placed.layer->opacity, 0.5);
  EXPECT_EQ(placed.layer->blend, "screen");
  EXPECT_EQ(placed.layer->scale, 2);
}

TEST(Follow, OffsetsCentreTheSubjectWithoutUncoveringAnEdge) {
  Clip c;
  c.len = 1;
  // At scale 1.5 a frame-wide picture can move a quarter of the frame either
  // way; a 4:3 picture in 16:9 (0.75 of the width) cannot move sideways.
  follow(c, {point(0, 0.1, -0.4)}, 1.5, 1, 1);
  EXPECT_DOUBLE_EQ(c.anim.at("x")[0].v, -0.15);
  // The wanted offset is 0.4 * 1.5 = 0.6, held to (1.5 - 1) / 2 = 0.25.
  EXPECT_DOUBLE_EQ(c.anim.at("y")[0].v, 0.25);
  follow(c, {point(0, 0.3, 0.1)}, 1.2, 0.75, 1);
  // 0.75 * 1.2 is 0.9, less than the frame, so no sideways move is allowed.
  EXPECT_DOUBLE_EQ(c.anim.at("x")[0].v, 0);
  // The wanted -0.12 is held to -(1.2 - 1) / 2 = -0.1.
  EXPECT_NEAR(c.anim.at("y")[0].v, -0.1, 1e-12);
}

TEST(Follow, ReadsThePathThroughTheClipsSpeed) {
  Clip c;
  c.len = 8;
  c.in = 4;
  c.speed = 2;
  // Given out of order; the path is sorted by source frame.
  follow(c, {point(24, 0.2, 0), point(4, 0, 0.1)}, 2, 1, 1);
  const std::vector<Key>& x = c.anim.at("x");
  // Source frames 4, 10, 16 and 18; x runs from 0 to 0.2 over 4..24.
  ASSERT_THAT(frames(x), ElementsAre(0, 3, 6, 7));
  EXPECT_DOUBLE_EQ(x[0].v, 0);
  // Source frame 10 is 6/20 of the way, so x is 0.06 and the offset at scale 2 is -0.12.
  EXPECT_DOUBLE_EQ(x[1].v, -0.12);
  EXPECT_DOUBLE_EQ(x[2].v, -0.24);
  EXPECT_DOUBLE_EQ(x[3].v, -0.28);
  EXPECT_DOUBLE_EQ(c.anim.at("y")[0].v, -0.2);

  Clip past = c;
  past.in = 40;
  follow(past, {point(4, 0, 0), point(24, 0.2, 0)}, 2, 1, 1);
  // Source frame 40 lies past the last point, so the subject stays at 0.2 and the offset is -0.2 *
  // 2.
  EXPECT_DOUBLE_EQ(past.anim.at("x")[0].v, -0.4);
}

TEST(Follow, EmptyPathChangesNothing) {
  Clip c;
  c.len = 8;
  follow(c, {}, 2, 1, 1);
  EXPECT_FALSE(c.layer.has_value());
  EXPECT_TRUE(c.anim.empty());
}

}  // namespace
}  // namespace tulvo::engine
