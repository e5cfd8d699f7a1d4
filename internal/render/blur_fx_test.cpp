#include "internal/render/blur_fx.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "internal/text/pic.h"

namespace tulvo::render {
namespace {

TEST(Blur, SigmaFollowsTheHeight) {
  // One column, so the blur's spread shows as the variance of an impulse.
  const int h = 1080;
  engine::Effect fx{.kind = "blur"};
  text::Pic pic = text::NewPic(1, h);
  pic.P[540 * 4 + 3] = 1;
  blur(pic.P.data(), 1, h, fx, 1);
  double mass = 0, spread = 0;
  for (int y = 0; y < h; y++) {
    mass += pic.P[y * 4 + 3];
    spread += pic.P[y * 4 + 3] * (y - 540.0) * (y - 540.0);
  }
  EXPECT_NEAR(mass, 1, 1e-4);
  EXPECT_NEAR(spread / mass, 27.0 * 27.0, 0.05 * 27 * 27) << "sigma 2.5 % of 1080";

  // Amount 0.01 is sigma 0.27, below what blurs at all.
  text::Pic still = text::NewPic(1, h);
  still.P[540 * 4 + 3] = 1;
  const std::vector<float> before = still.P;
  blur(still.P.data(), 1, h, fx, 0.01);
  EXPECT_EQ(still.P, before);
}

TEST(ZoomBlur, SamplesTowardTheCentre) {
  // Opaque red from column `from` on; pixel (0, 0) averages its samples,
  // which step toward the centre, so the share of them past `from` shows
  // how many there are and how far they reach.
  struct Case {
    const char* what;
    int w, h;
    double amount;
    int from;
    float want;
  } cases[] = {
      // 240 samples before the cap: 32 of them, 7.496 px apart from 0.5.
      {"1920 wide takes 32", 1920, 1, 1, 200, 5 / 32.0f},
      // 1 sample before the floor: 4 of them at 0.5, 0.69, 0.875, 1.06.
      {"16 × 9 takes 4", 16, 9, 0.4, 1, 1 / 4.0f},
  };
  for (const auto& c : cases) {
    text::Pic pic = text::NewPic(c.w, c.h);
    for (int y = 0; y < c.h; y++)
      for (int x = c.from; x < c.w; x++) {
        pic.P[(size_t(y) * c.w + x) * 4] = 1;
        pic.P[(size_t(y) * c.w + x) * 4 + 3] = 1;
      }
    zoomBlur(pic.P.data(), c.w, c.h, 0.25 * c.amount);
    EXPECT_FLOAT_EQ(pic.P[0], c.want) << c.what;
    EXPECT_FLOAT_EQ(pic.P[3], c.want) << c.what << ": alpha blurs alike";
    EXPECT_EQ(pic.P[1], 0) << c.what;
  }
}

TEST(ZoomBlur, CentreStaysAndFarAmountsStayInside) {
  // The centre's samples all fall on itself; an amount that reaches past the
  // centre samples the far side, clamped into the picture.
  text::Pic pic = text::NewPic(5, 5);
  for (size_t i = 0; i < 25; i++) pic.P[i * 4 + 3] = float(i) / 24;
  const std::vector<float> before = pic.P;
  zoomBlur(pic.P.data(), 5, 5, 0.25);
  EXPECT_EQ(pic.P[12 * 4 + 3], before[12 * 4 + 3]);
  pic.P = before;
  zoomBlur(pic.P.data(), 5, 5, 1e6);
  for (size_t i = 0; i < 25; i++) {
    EXPECT_GE(pic.P[i * 4 + 3], 0);
    EXPECT_LE(pic.P[i * 4 + 3], 1);
  }
}

}  // namespace
}  // namespace tulvo::render
