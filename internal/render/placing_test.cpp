#include "internal/render/placing.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

TEST(Corner, FarFromACornerIsCovered) {
  // 200 × 100 drawn, radius 0.2 of the shorter side: 20 pixels.
  EXPECT_EQ(Corner(0.5, 0.5, 200, 100, 0.2, 0, 0, 1, 1), 1);
  EXPECT_EQ(Corner(0.005, 0.5, 200, 100, 0.2, 0, 0, 1, 1), 1);  // at the edge, mid-side
  EXPECT_EQ(Corner(0.001, 0.001, 200, 100, 0.2, 0, 0, 1, 1), 0);
  // The arc's centre lies 20 pixels in from both edges: 20.5 - d there.
  double u = (20 - 14) / 200.0, v = (20 - 14) / 100.0;  // d = 14·√2 ≈ 19.80
  EXPECT_NEAR(Corner(u, v, 200, 100, 0.2, 0, 0, 1, 1), 20.5 - std::hypot(14, 14), 1e-9);
  // A crop moves the corner in: its visible part is the picture now.
  EXPECT_EQ(Corner(0.26, 0.01, 200, 100, 0.2, 0.25, 0, 0.75, 1), 0);
  EXPECT_EQ(Corner(0.26, 0.5, 200, 100, 0.2, 0.25, 0, 0.75, 1), 1);
}

TEST(Corner, HalfRadiusMakesASquareADisc) {
  const int n = 100;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double cover = Corner((x + 0.5) / n, (y + 0.5) / n, n, n, 0.5, 0, 0, 1, 1);
      double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
      double want = std::clamp(50.5 - d, 0.0, 1.0);  // 1 inside, 0 outside
      ASSERT_NEAR(cover, want, 1e-9) << x << "," << y;
    }
}

TEST(Mirror, FoldsIntoTheRange) {
  struct Case {
    double v, lo, hi, want;
  } cases[] = {
      {1.25, 0, 1, 0.75},      {-0.25, 0, 1, 0.25}, {0.5, 0, 1, 0.5}, {1.75, 0, 1, 0.25},
      {2.5, 0, 1, 0.5},        {-1.25, 0, 1, 0.75}, {5, 1, 1, 5},     {5, 2, 1, 5},
      {0.8, 0.25, 0.75, 0.7},  // a tile of a crop shows the crop mirrored
      {-0.3, 0.25, 0.75, 0.7},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Mirror(c.v, c.lo, c.hi), c.want, 1e-12) << c.v << " in " << c.lo << ".." << c.hi;
}

}  // namespace
}  // namespace tulvo::render
