/*
 * Checks polygon coverage against planes worked out by hand, then spanCover on single rows. The
 * shapes cover partial pixels, slanted edges, a self-crossing outline and input that must leave
 * the plane alone or be clipped to it.
 */
#include "internal/render/polygon.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

// The size is asserted first, so the loop stays inside both planes; w only turns an index into a
// column and row for the message.
void expectPlane(const std::vector<float>& got, const std::vector<float>& want, int w) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++)
    EXPECT_NEAR(got[i], want[i], 1e-6) << "pixel " << i % w << "," << i / w;
}

TEST(RasterPoly, HalfPixelSquare) {
  std::vector<float> plane(5 * 5, 0);
  // Row 1 is met by the two sub-scanlines at 1.625 and 1.875, giving 0.5 in the middle; its end
  // pixels are also half covered across, giving 0.25.
  RasterPoly(plane.data(), 5, 5, {1.5, 1.5, 3.5, 1.5, 3.5, 3.5, 1.5, 3.5});
  expectPlane(plane,
              {
                  0, 0,    0,   0,    0,  //
                  0, .25f, .5f, .25f, 0,  //
                  0, .5f,  1,   .5f,  0,  //
                  0, .25f, .5f, .25f, 0,  //
                  0, 0,    0,   0,    0,
              },
              5);
  // Coverage adds onto what the plane holds.
  RasterPoly(plane.data(), 5, 5, {1.5, 1.5, 3.5, 1.5, 3.5, 3.5, 1.5, 3.5});
  // The full middle pixel holds 1 from each pass: the sum is not held to 1.
  EXPECT_FLOAT_EQ(plane[2 * 5 + 2], 2);
}

TEST(RasterPoly, TriangleCutsDiagonalPixelsInHalf) {
  std::vector<float> plane(4 * 4, 0);
  // In row 0 the slanted edge leaves 0.875, 0.625, 0.375 and 0.125 of pixel 3 on the four
  // sub-scanlines, which average to 0.5.
  RasterPoly(plane.data(), 4, 4, {0, 0, 4, 0, 0, 4});
  expectPlane(plane,
              {
                  1,
                  1,
                  1,
                  .5f,  //
                  1,
                  1,
                  .5f,
                  0,  //
                  1,
                  .5f,
                  0,
                  0,  //
                  .5f,
                  0,
                  0,
                  0,
              },
              4);
}

TEST(RasterPoly, EvenOddStarAndEdgeCases) {
  // A five-pointed star as one crossing outline.
  std::vector<double> star;
  for (int k = 0; k < 5; k++) {
    // Each step turns 144 degrees, to the second next corner, so the outline crosses itself. A
    // line through the centre then meets it four times, and the even-odd rule leaves the gap
    // between the inner two empty.
    double t = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
    star.push_back(50 + 40 * std::cos(t));
    star.push_back(50 + 40 * std::sin(t));
  }
  std::vector<float> plane(100 * 100, 0);
  RasterPoly(plane.data(), 100, 100, star);
  EXPECT_EQ(plane[50 * 100 + 50], 0) << "the inner pentagon";
  EXPECT_FLOAT_EQ(plane[20 * 100 + 50], 1) << "the top arm";
  EXPECT_EQ(plane[95 * 100 + 50], 0) << "below the star";

  // Starts at 0.5 rather than 0, so both an addition and a clearing would show.
  std::vector<float> held(4 * 4, 0.5f);
  RasterPoly(held.data(), 4, 4, {});
  RasterPoly(held.data(), 4, 4, {1, 1, NAN, 2, 3, 3});         // a point at no place
  RasterPoly(held.data(), 4, 4, {-10, -10, -5, -10, -5, -5});  // off the plane
  EXPECT_EQ(held, std::vector<float>(4 * 4, 0.5f));

  // Corners far outside the plane clip to it.
  std::vector<float> whole(3 * 2, 0);
  // These corners do not fit an int, so the clipping has to happen in doubles. Four quarters add
  // up to exactly 1, which allows the exact comparison.
  RasterPoly(whole.data(), 3, 2, {-1e12, -1e12, 1e12, -1e12, 1e12, 1e12, -1e12, 1e12});
  EXPECT_EQ(whole, std::vector<float>(3 * 2, 1));
}

// Covers a span inside one pixel, spans past one or both ends of the row, an empty and a reversed
// span, and one exact pixel. The expected values are binary fractions, so they compare exactly.
TEST(SpanCover, PartsOfPixels) {
  struct Case {
    double a, b;
    float weight;
    std::vector<float> want;
  } cases[] = {
      {2.25, 2.75, 0.25f, {0, 0, 0.125f, 0, 0, 0, 0, 0, 0, 0}},
      {-3, 20, 0.25f, std::vector<float>(10, 0.25f)},
      {1.5, 3.25, 1, {0, 0.5f, 1, 0.25f, 0, 0, 0, 0, 0, 0}},
      {9.5, 12, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f}},
      {5, 5, 1, std::vector<float>(10, 0)},
      {7, 3, 1, std::vector<float>(10, 0)},
      {4, 5, 1, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<float> row(10, 0);
    spanCover(row.data(), 10, c.a, c.b, c.weight);
    EXPECT_EQ(row, c.want) << c.a << " to " << c.b;
  }
}

}  // namespace
}  // namespace tulvo::render
