#include "internal/text/bilinear.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

using RGBA = std::array<float, 4>;

// 2 × 2, opaque: red, green / blue, white.
Pic square() {
  Pic p = NewPic(2, 2);
  p.P = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  return p;
}

TEST(Bilinear, SamplesBetweenCentresAndFadesAtTheBorder) {
  struct Case {
    double u, v;
    RGBA want;
  } cases[] = {
      {0, 0, {1, 0, 0, 1}},  // on a centre
      {1, 1, {1, 1, 1, 1}},
      {0.5, 0, {0.5, 0.5, 0, 1}},      // between two
      {0.5, 0.5, {0.5, 0.5, 0.5, 1}},  // the mean of all four
      {-0.5, 0, {0.5, 0, 0, 0.5}},     // the left tap lies outside
      {1.5, 1.5, {0.25, 0.25, 0.25, 0.25}},
      {-1, -1, {0, 0, 0, 0}},  // still on, all taps outside
      {2, 2, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    RGBA got{9, 9, 9, 9};
    ASSERT_TRUE(Bilinear(square(), c.u, c.v, got)) << c.u << "," << c.v;
    for (int i = 0; i < 4; i++)
      EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.u << "," << c.v << " ch " << i;
  }
}

TEST(Bilinear, OffThePicture) {
  for (auto [u, v] :
       {std::pair{-1.5, 0.0}, {0.0, -1.01}, {2.01, 0.0}, {0.0, 2.5}, {NAN, 0.0}, {0.0, INFINITY}}) {
    RGBA got{};
    EXPECT_FALSE(Bilinear(square(), u, v, got)) << u << "," << v;
  }
}

}  // namespace
}  // namespace tulvo::text
