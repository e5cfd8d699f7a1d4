#include "internal/text/fill.h"

#include <cmath>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

const float* at(const Pic& p, int x, int y) { return &p.P[(size_t(y) * p.W + x) * 4]; }

// Black to white, so red is the gradient's t.
engine::Title gradient(double angle, bool radial) {
  engine::Title t;
  t.fill = "#000000";
  t.fill_to = "#ffffff";
  t.fill_angle = angle;
  t.fill_radial = radial;
  return t;
}

TEST(FillFrame, OneColourWithoutFillTo) {
  engine::Title t;
  t.fill = "#336699";
  Pic p = NewPic(7, 5);
  p.P.assign(p.P.size(), 0.5f);  // the fill replaces what was there
  fillFrame(p, {0, p.H}, t);
  for (size_t i = 0; i < p.P.size(); i += 4) {
    ASSERT_FLOAT_EQ(p.P[i], 0x33 / 255.0f);
    ASSERT_FLOAT_EQ(p.P[i + 1], 0x66 / 255.0f);
    ASSERT_FLOAT_EQ(p.P[i + 2], 0x99 / 255.0f);
    ASSERT_FLOAT_EQ(p.P[i + 3], 1);
  }
}

TEST(FillFrame, GradientsRunFromFillToFillTo) {
  // The ends within the smoothing's first step and half an 8-bit step of
  // noise; where the gradient is flat the noise alone moves t.
  struct Case {
    std::string name;
    double angle;
    bool radial;
    int ax, ay, bx, by;  // a pixel near fill and one near fill_to
  } cases[] = {
      {"angle 0: left to right", 0, false, 0, 30, 99, 30},
      {"angle 90: top to bottom", 90, false, 50, 0, 50, 59},
      {"angle 180: right to left", 180, false, 99, 10, 0, 10},
      {"radial: centre to corners", 0, true, 50, 30, 99, 59},
  };
  for (const auto& c : cases) {
    Pic p = NewPic(100, 60);
    fillFrame(p, {0, p.H}, gradient(c.angle, c.radial));
    EXPECT_NEAR(at(p, c.ax, c.ay)[0], 0, 0.004) << c.name;
    EXPECT_NEAR(at(p, c.bx, c.by)[0], 1, 0.004) << c.name;
    EXPECT_EQ(at(p, c.ax, c.ay)[3], 1) << c.name;
  }
}

TEST(FillFrame, NoiseSpreadsEachStepByUnderHalfAnEightBitStep) {
  // At angle 0 every pixel of a column has the same smooth t; the rows
  // differ by the fixed noise alone.
  Pic p = NewPic(100, 50), q = NewPic(100, 50);
  fillFrame(p, {0, p.H}, gradient(0, false));
  fillFrame(q, {0, q.H}, gradient(0, false));
  EXPECT_EQ(p.P, q.P);
  for (int x : {0, 25, 50, 99}) {
    float lo = 2, hi = -2;
    for (int y = 0; y < 50; y++) lo = std::min(lo, at(p, x, y)[0]), hi = std::max(hi, at(p, x, y)[0]);
    EXPECT_GT(hi - lo, 0.1f / 255) << "column " << x;
    EXPECT_LE(hi - lo, 1.0f / 255) << "column " << x;
  }
}

}  // namespace
}  // namespace tulvo::text
