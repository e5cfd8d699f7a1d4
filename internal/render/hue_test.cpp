/*
 * Checks HueOf and Dominant against tables of colours with answers worked out by hand, grey and
 * black among them.
 */
#include "internal/render/hue.h"

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

// For (1, 0.75, 0.5) the spread is 0.5, so the hue is (0.25 / 0.5) / 6 = 1/12 and the saturation
// 0.5 / 1.
TEST(HueOf, HueAndSaturation) {
  struct Case {
    float r, g, b, hue, sat;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 0, 0},
      {0, 0, 0, 0, 0},
      {1, 0, 0, 0, 1},
      {0, 1, 0, 1 / 3.0f, 1},
      {0, 0, 1, 2 / 3.0f, 1},
      {1, 0, 0.5f, 11 / 12.0f, 1},
      {0.5f, 0, 0.25f, 11 / 12.0f, 1},  // the same colour premultiplied by 0.5
      {1, 0.75f, 0.5f, 1 / 12.0f, 0.5f},
  };
  for (const auto& c : cases) {
    HueSat hs = HueOf(c.r, c.g, c.b);
    EXPECT_NEAR(hs.hue, c.hue, 1e-6) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(hs.sat, c.sat, 1e-6) << c.r << "," << c.g << "," << c.b;
  }
}

// A lead of 0.1 of 1 is too small, and a tie has no lead.
TEST(Dominant, LeadOfAQuarter) {
  struct Case {
    float r, g, b;
    int want;
  } cases[] = {
      {0, 1, 0, 1},     {0, 0, 1, 2},           {1, 0.7f, 0.7f, 0},  // leads by 0.3 of 1
      {1, 0.9f, 0, -1}, {0.2f, 0.2f, 0.2f, -1}, {0.5f, 0.5f, 0, -1},
      {0, 0, 0, -1},  // black has no dominant channel
  };
  for (const auto& c : cases)
    EXPECT_EQ(Dominant(c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
}

}  // namespace
}  // namespace tulvo::render
