/*
 * Checks boxCover by adding boxes, filling a picture and reading single pixels back through at.
 * The cases cover overlap, edges, corner radii, opacity and boxes that miss the picture.
 */
#include "internal/text/box_cover.h"

#include <cstddef>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

const float* at(const Pic& p, int x, int y) { return &p.P[(size_t(y) * p.W + x) * 4]; }

TEST(BoxCover, OverlappingBoxesMergeAtTheHigherCoverage) {
  boxCover bc(40, 20);
  bc.add(12, 10, 8, 5, 0, 0.5);  // columns 4..20
  bc.add(22, 10, 8, 5, 0, 0.8);  // columns 14..30
  Pic p = NewPic(40, 20);
  bc.fill(p, {0, p.H}, {1, 0, 0});
  EXPECT_FLOAT_EQ(at(p, 8, 10)[3], 0.5f);
  EXPECT_FLOAT_EQ(at(p, 17, 10)[3], 0.8f);  // both: not darker than the higher
  // The picture holds premultiplied colour, so full red at coverage 0.8 reads 0.8, the same as
  // alpha.
  EXPECT_FLOAT_EQ(at(p, 17, 10)[0], 0.8f);
  EXPECT_FLOAT_EQ(at(p, 26, 10)[3], 0.8f);
  EXPECT_FLOAT_EQ(at(p, 35, 10)[3], 0);
  EXPECT_FLOAT_EQ(at(p, 17, 2)[3], 0);
  // The bounds include add's margins: 12 - 8 - 1 = 3 and 22 + 8 + 2 = 32.
  EXPECT_EQ(bc.x0, 3);
  EXPECT_EQ(bc.x1, 32);
}

TEST(BoxCover, EdgesAndCorners) {
  struct Case {
    const char* name;
    double r;
    int x, y;
    float want;
  } cases[] = {
      // Box 20 × 10 about (20, 10): x 10..30, y 5..15.
      {"inside", 0, 20, 10, 1},
      {"square corner pixel", 0, 10, 5, 1},
      {"outside", 0, 9, 10, 0},
      {"edge half covered", 0, 10, 10, 1},
      {"fully rounded: corner clear", 5, 10, 5, 0},
      {"fully rounded: end covered", 5, 11, 10, 1},
      {"radius past the half height rounds fully", 50, 10, 5, 0},
      {"radius past the half height keeps the box", 50, 20, 10, 1},
      {"negative radius is square", -3, 10, 5, 1},
  };
  // At radius 5, pixel (10, 5) lies hypot(4.5, 4.5) = 6.36 from the corner's centre, 1.36 past the
  // outline, hence 0.
  for (const auto& c : cases) {
    boxCover bc(40, 20);
    bc.add(20, 10, 10, 5, c.r, 1);
    Pic p = NewPic(40, 20);
    bc.fill(p, {0, p.H}, {0, 1, 0});
    EXPECT_NEAR(at(p, c.x, c.y)[3], c.want, 1e-6) << c.name;
  }
  boxCover half(4, 4);
  half.add(2, 2, 1.5, 1.5, 0, 1);  // edges through pixel middles: half covered there
  Pic p = NewPic(4, 4);
  half.fill(p, {0, 4}, {1, 1, 1});
  EXPECT_FLOAT_EQ(at(p, 0, 0)[3], 0.5f);
  EXPECT_FLOAT_EQ(at(p, 1, 0)[3], 0.5f);
  EXPECT_FLOAT_EQ(at(p, 1, 1)[3], 1);
}

TEST(BoxCover, OpacityAndBoxesOffThePicture) {
  boxCover bc(10, 10);
  // Both boxes clip to empty ranges: the first has its x1 held to 0, the second its y0 held to 10.
  bc.add(-50, 5, 3, 3, 0, 1);
  bc.add(5, 1e12, 3, 3, 0, 1);
  EXPECT_TRUE(bc.boxes.empty());
  Pic p = NewPic(10, 10);
  p.P.assign(p.P.size(), 0.25f);
  Pic before = p;
  bc.fill(p, {0, p.H}, {1, 1, 1});
  EXPECT_EQ(p.P, before.P);

  bc.add(5, 5, 3, 3, 0, 0.3);
  bc.add(5, 5, 1, 1, 0, 7);  // held to 1
  bc.fill(p, {0, p.H}, {1, 1, 1});
  // The 0.25 beneath keeps 1 - 0.3 of itself. The small box spans 4 to 6 and adds no coverage
  // here.
  EXPECT_FLOAT_EQ(at(p, 3, 3)[3], 0.25f * 0.7f + 0.3f);
  EXPECT_FLOAT_EQ(at(p, 5, 5)[3], 1);
  EXPECT_FLOAT_EQ(at(p, 5, 5)[0], 1);
}

}  // namespace
}  // namespace tulvo::text
