/*
 * Runs a table of qualifiers and colours through Qualified and compares the scores with values
 * worked out by hand.
 */
#include "internal/render/qualifier.h"

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

// The half-faded rows sit in the middle of a ramp. Saturation 0.49 under a low bound of 0.5 gives
// (0.49 - 0.5 + 0.02) / 0.02 = 0.5, and the hue of (1, 0.75, 0) is 0.125 of the circle, giving
// (0.1 + 0.05 - 0.125) / 0.05 = 0.5.
TEST(Qualified, RangesFadeOverTheSoftness) {
  using Q = engine::Qualifier;
  struct Case {
    const char* what;
    Q q;
    float r, g, b, want;
  } cases[] = {
      {"no bounds, red", {}, 1, 0, 0, 1},
      {"no bounds, grey", {}, 0.3f, 0.3f, 0.3f, 1},
      {"no bounds, black", {}, 0, 0, 0, 1},
      // Red ± 18° (width 0.2 of the circle), fading over 0.05 beyond.
      {"hue at the centre", {.hue = 0, .hue_width = 36, .soft = 0.05}, 1, 0, 0, 1},
      {"hue half faded", {.hue = 0, .hue_width = 36, .soft = 0.05}, 1, 0.75f, 0, 0.5f},
      {"hue across red", {.hue = 0, .hue_width = 36, .soft = 0.05}, 1, 0, 0.3f, 1},
      {"hue far off", {.hue = 0, .hue_width = 36, .soft = 0.05}, 0, 1, 0, 0},
      {"hue centre given below 0", {.hue = -360, .hue_width = 36, .soft = 0.05}, 1, 0, 0, 1},
      // Saturation and luma with the default softness 0.02.
      {"sat just under the low bound", {.sat_lo = 0.5}, 1, 0.51f, 0.51f, 0.5f},
      {"sat just over the high bound", {.sat_hi = 0.3}, 1, 0.69f, 0.69f, 0.5f},
      {"sat inside", {.sat_lo = 0.2, .sat_hi = 0.8}, 1, 0.5f, 0.5f, 1},
      {"luma at the low bound", {.luma_lo = 0.5}, 0.5f, 0.5f, 0.5f, 1},
      {"luma just under the low bound", {.luma_lo = 0.5}, 0.49f, 0.49f, 0.49f, 0.5f},
      {"luma over the high bound", {.luma_hi = 0.2}, 0.21f, 0.21f, 0.21f, 0.5f},
      {"luma far over", {.luma_hi = 0.2}, 0.9f, 0.9f, 0.9f, 0},
      {"bounds multiply",
       {.hue = 0, .hue_width = 36, .luma_lo = 0.5, .soft = 0.05},
       1,
       0.75f,
       0,
       0.5f},
  };
  // Dividing by a softness of 0.02 enlarges float rounding fiftyfold, hence a tolerance instead of
  // equality.
  for (const auto& c : cases) EXPECT_NEAR(Qualified(c.q, c.r, c.g, c.b), c.want, 1e-4) << c.what;
}

}  // namespace
}  // namespace tulvo::render
