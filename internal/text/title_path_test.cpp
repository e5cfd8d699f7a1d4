/*
 * Checks layPath and pathLine::at on paths whose points and lengths can be worked out by hand. A
 * level line gives the length and the edges between on and off, and a bent curve tests the running
 * lengths and the interpolation between samples. The degenerate inputs are no point, one point and
 * two equal points.
 */
#include "internal/text/title_path.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

TEST(TitlePath, StraightLineIsItsOwnLength) {
  const pathLine line = layPath({{0, 0.5}, {1, 0.5}}, 200, 100);
  ASSERT_EQ(line.xy.size(), 49u);
  EXPECT_NEAR(line.length, 200, 1e-9);
  EXPECT_EQ(line.dist.front(), 0);
  EXPECT_EQ(line.dist.back(), line.length);

  // The samples lie unevenly even on this line: at t = 0.25, x is 40.625, not 50. The 50 case
  // therefore shows that at() measures pixels along the line, not the curve's parameter.
  struct Case {
    double d;
    bool on;
    double x;
  } cases[] = {
      {0, true, 0},       {50, true, 50},      {200, true, 200},
      {-0.001, false, 0}, {200.001, false, 0}, {std::numeric_limits<double>::quiet_NaN(), false, 0},
  };
  for (const auto& c : cases) {
    const pathSpot s = line.at(c.d);
    EXPECT_EQ(s.on, c.on) << c.d;
    // A miss returns a default pathSpot, whose tangent is also (1, 0), so both tangent checks hold
    // for every row.
    EXPECT_EQ(s.tx, 1) << c.d;
    EXPECT_EQ(s.ty, 0) << c.d;
    if (c.on) {
      EXPECT_NEAR(s.x, c.x, 1e-9) << c.d;
      EXPECT_NEAR(s.y, 50, 1e-9) << c.d;
    }
  }
}

TEST(TitlePath, CurvePassesThroughEveryPoint) {
  const pathLine line = layPath({{0.1, 0.2}, {0.5, 0.9}, {0.9, 0.2}}, 100, 100);
  ASSERT_EQ(line.xy.size(), 97u);
  auto near = [](std::array<double, 2> got, double x, double y) {
    return std::abs(got[0] - x) < 1e-9 && std::abs(got[1] - y) < 1e-9;
  };
  EXPECT_TRUE(near(line.xy[0], 10, 20));
  EXPECT_TRUE(near(line.xy[48], 50, 90));
  EXPECT_TRUE(near(line.xy[96], 90, 20));
  // Halfway along the first segment, the end points repeated as neighbours.
  EXPECT_TRUE(near(line.xy[24], 27.5, 59.375));

  double sum = 0;
  for (std::size_t i = 1; i < line.xy.size(); ++i) {
    sum += std::hypot(line.xy[i][0] - line.xy[i - 1][0], line.xy[i][1] - line.xy[i - 1][1]);
    ASSERT_NEAR(line.dist[i], sum, 1e-9) << i;
  }
  EXPECT_NEAR(line.length, sum, 1e-9);

  // Between two samples: on the straight piece joining them, its unit tangent.
  const double d = (line.dist[10] + line.dist[11]) / 2;
  const pathSpot s = line.at(d);
  ASSERT_TRUE(s.on);
  EXPECT_NEAR(s.x, (line.xy[10][0] + line.xy[11][0]) / 2, 1e-9);
  EXPECT_NEAR(s.y, (line.xy[10][1] + line.xy[11][1]) / 2, 1e-9);
  const double seg = line.dist[11] - line.dist[10];
  EXPECT_NEAR(s.tx, (line.xy[11][0] - line.xy[10][0]) / seg, 1e-12);
  EXPECT_NEAR(s.ty, (line.xy[11][1] - line.xy[10][1]) / seg, 1e-12);
  EXPECT_NEAR(std::hypot(s.tx, s.ty), 1, 1e-12);
  // A sample's own distance lands on the sample.
  const pathSpot top = line.at(line.dist[48]);
  EXPECT_TRUE(top.on);
  EXPECT_NEAR(top.x, 50, 1e-9);
  EXPECT_NEAR(top.y, 90, 1e-9);
}

TEST(TitlePath, TooFewOrRepeatedPoints) {
  const pathLine none = layPath({}, 100, 100);
  EXPECT_TRUE(none.xy.empty());
  EXPECT_FALSE(none.at(0).on);

  const pathLine one = layPath({{0.5, 0.5}}, 100, 100);
  ASSERT_EQ(one.xy.size(), 1u);
  EXPECT_EQ(one.length, 0);
  // A single point leaves no piece to interpolate on, so even distance 0 is off.
  EXPECT_FALSE(one.at(0).on);

  // A line of no length: its one spot is on it, with the level tangent.
  const pathLine same = layPath({{0.25, 0.5}, {0.25, 0.5}}, 100, 100);
  // All 49 samples coincide at (25, 50); at() returns before it would divide by the zero length.
  const pathSpot s = same.at(0);
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.x, 25);
  EXPECT_EQ(s.y, 50);
  EXPECT_EQ(s.tx, 1);
  EXPECT_EQ(s.ty, 0);
  EXPECT_FALSE(same.at(0.5).on);
}

}  // namespace
}  // namespace tulvo::text
