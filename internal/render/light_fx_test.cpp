#include "internal/render/light_fx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "internal/render/test_pics_test.h"

namespace tulvo::render {
namespace {

using testing::at;
using testing::opaque;

TEST(Glow, OnlyWhatIsBrightEnough) {
  // Half-covered pixels of straight grey 0.55 glow not at all.
  text::Pic dim = text::NewPic(9, 9);
  for (size_t i = 0; i < dim.P.size(); i += 4)
    dim.P[i] = dim.P[i + 1] = dim.P[i + 2] = 0.275f, dim.P[i + 3] = 0.5f;
  const std::vector<float> before = dim.P;
  glow(dim.P.data(), 9, 9, engine::Effect{.kind = "glow"}, 1);
  EXPECT_EQ(dim.P, before);

  // A white dot on nothing lights the transparent pixels round it, in the
  // effect's colour when it has one.
  struct Case {
    const char* color;
    bool green;
  } cases[] = {{"", true}, {"#ff0000", false}, {"none", true}};
  for (const auto& c : cases) {
    text::Pic pic = text::NewPic(9, 9);
    float* dot = at(pic, 4, 4);
    dot[0] = dot[1] = dot[2] = dot[3] = 1;
    glow(pic.P.data(), 9, 9, engine::Effect{.kind = "glow", .size = 0.1, .color = c.color}, 1);
    const float* near = at(pic, 5, 4);
    EXPECT_GT(near[3], 0) << c.color;
    EXPECT_GT(near[0], 0) << c.color;
    EXPECT_EQ(near[1] > 0, c.green) << c.color;
    EXPECT_LE(at(pic, 4, 4)[3], 1) << c.color;
  }
}

TEST(DropShadow, FallsByTheAngle) {
  // The shadow's peak lies at the offset from the shape: one opaque pixel
  // in a column, one opaque column in a band of rows.
  struct Case {
    const char* what;
    int w, h;
    double angle, size;
    bool column;  // the shape is a whole column, else one pixel
    int x, y;     // the shape's place
    int wantX, wantY;
  } cases[] = {
      {"defaults at 1080 fall 26 px down", 1, 1080, 0, 0, false, 0, 500, 0, 526},
      {"180° goes left", 121, 20, 180, 0.5, true, 60, 10, 54, 10},
  };
  for (const auto& c : cases) {
    text::Pic pic = text::NewPic(c.w, c.h);
    for (int y = 0; y < c.h; y++)
      if (c.column || y == c.y) at(pic, c.x, y)[3] = 1;
    dropShadow(pic.P.data(), c.w, c.h,
               engine::Effect{.kind = "shadow", .size = c.size, .angle = c.angle}, 1);
    // The peak of the shadow over what was empty, along the shape's row
    // for a column (every row alike).
    int bestX = -1, bestY = -1;
    float best = 0;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        const bool shape = x == c.x && (c.column || y == c.y);
        if (shape || (c.column && y != c.y) || at(pic, x, y)[3] <= best) continue;
        best = at(pic, x, y)[3], bestX = x, bestY = y;
      }
    EXPECT_EQ(bestX, c.wantX) << c.what;
    EXPECT_EQ(bestY, c.wantY) << c.what;
    EXPECT_EQ(pic.P[(size_t(bestY) * c.w + bestX) * 4], 0) << c.what << ": black";
  }
}

TEST(DropShadow, SpreadAndColour) {
  // Sigma 4 % of 1080: the shadow of a dot spreads with variance 43.2².
  const int h = 1080;
  text::Pic pic = text::NewPic(1, h);
  pic.P[500 * 4 + 3] = 1;
  dropShadow(pic.P.data(), 1, h, engine::Effect{.kind = "shadow", .color = "#ff0000"}, 1);
  double mass = 0, spread = 0;
  for (int y = 0; y < h; y++) {
    if (y == 500) continue;
    const float a = pic.P[y * 4 + 3];
    mass += a;
    spread += a * (y - 526.0) * (y - 526.0);
    EXPECT_EQ(pic.P[y * 4], a) << "red as deep as the shadow, row " << y;
    EXPECT_EQ(pic.P[y * 4 + 1], 0);
  }
  EXPECT_NEAR(spread / mass, 43.2 * 43.2, 0.05 * 43.2 * 43.2);

  // The shadow fills only what the picture leaves open.
  text::Pic full = opaque(4, 4, 0.3f);
  const std::vector<float> before = full.P;
  dropShadow(full.P.data(), 4, 4, engine::Effect{.kind = "shadow", .size = 0.5}, 1);
  EXPECT_EQ(full.P, before);
}

TEST(Halation, ColoursTheSurroundingsOnly) {
  // A white square on black: its inside stays, the black round it turns
  // red-orange.
  text::Pic pic = opaque(21, 21, 0);
  for (int y = 6; y < 15; y++)
    for (int x = 6; x < 15; x++) at(pic, x, y)[0] = at(pic, x, y)[1] = at(pic, x, y)[2] = 1;
  const std::vector<float> before = pic.P;
  halation(pic.P.data(), 21, 21, engine::Effect{.kind = "halation", .size = 0.1}, 1);
  for (int c = 0; c < 4; c++) EXPECT_EQ(at(pic, 10, 10)[c], before[(10 * 21 + 10) * 4 + c]);
  const float* rim = at(pic, 16, 10);
  EXPECT_GT(rim[0], rim[1]);
  EXPECT_GT(rim[1], rim[2]);
  EXPECT_GT(rim[2], 0);
  EXPECT_EQ(rim[3], 1);
  EXPECT_EQ(at(pic, 0, 0)[0], 0) << "too far for the light";

  // Nothing bright: nothing changes.
  text::Pic grey = opaque(8, 8, 0.5f);
  const std::vector<float> flat = grey.P;
  halation(grey.P.data(), 8, 8, engine::Effect{.kind = "halation"}, 1);
  EXPECT_EQ(grey.P, flat);
}

TEST(Flare, StreaksRunByTheAngle) {
  // One white pixel in the middle of black: streaks 3 × radius long, the
  // radius a twelfth of 41 (3).
  struct Case {
    double angle;
    bool across;
  } cases[] = {{0, true}, {45, false}, {90, false}, {30, true}};
  for (const auto& c : cases) {
    text::Pic pic = opaque(41, 41, 0);
    at(pic, 20, 20)[0] = at(pic, 20, 20)[1] = at(pic, 20, 20)[2] = 1;
    flare(pic.P.data(), 41, 41, engine::Effect{.kind = "flare", .angle = c.angle}, 1);
    EXPECT_EQ(at(pic, 26, 20)[0] > 0, c.across) << c.angle;
    EXPECT_EQ(at(pic, 20, 26)[0] > 0, !c.across) << c.angle;
    EXPECT_EQ(at(pic, 26, 26)[0], 0) << c.angle;
  }
}

TEST(Flare, RadiusAndStrengthFollowTheWidth) {
  // 1920 wide: radius 160, so three passes reach exactly 480 px, and the
  // tip holds the point's light over 321³ at strength 7.2.
  const int w = 1920;
  text::Pic pic = opaque(w, 1, 0);
  at(pic, 960, 0)[0] = at(pic, 960, 0)[1] = at(pic, 960, 0)[2] = 1;
  flare(pic.P.data(), w, 1, engine::Effect{.kind = "flare"}, 1);
  EXPECT_EQ(at(pic, 479, 0)[2], 0);
  const double v = 1 / (321.0 * 321.0 * 321.0);
  const double tone[3] = {140 / 255.0, 184 / 255.0, 1};
  for (int c = 0; c < 3; c++)
    EXPECT_NEAR(at(pic, 480, 0)[c], (0.1 * v + tone[c] * v * 1.35) * 7.2, 0.03 * v * 7.2 * 1.45)
        << "channel " << c;
  EXPECT_GT(at(pic, 1400, 0)[2], 0);

  // A size past any picture still draws, at the strongest streaks.
  text::Pic far = opaque(64, 1, 0);
  at(far, 32, 0)[0] = at(far, 32, 0)[1] = at(far, 32, 0)[2] = 1;
  flare(far.P.data(), 64, 1, engine::Effect{.kind = "flare", .size = 1e12}, 1);
  EXPECT_GT(at(far, 0, 0)[2], 0);
  EXPECT_LE(at(far, 0, 0)[2], 1);
}

TEST(AddLight, ScreensTheLightBeyondTheSource) {
  // light − bright is (0.2, 0.2, 0.2): luma 0.2; how 0.5 mixes its own
  // colour half with red.
  text::Pic light = text::NewPic(1, 1), bright = text::NewPic(1, 1);
  light.P = {0.5f, 0.5f, 0.5f, 1};
  bright.P = {0.3f, 0.3f, 0.3f, 1};
  float pic[4] = {0.2f, 0, 0, 0.3f};
  addLight(light, bright, pic, 0.5f, {1, 0, 0}, 2);
  const float red = (0.1f + 0.15f) * 2, other = 0.1f * 2;
  EXPECT_FLOAT_EQ(pic[0], 0.2f + red - 0.2f * red);
  EXPECT_FLOAT_EQ(pic[1], other);
  EXPECT_FLOAT_EQ(pic[3], red) << "the largest light, above the alpha";

  // No light beyond the source: the pixel stays.
  float same[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  addLight(bright, light, same, 0.5f, {1, 1, 1}, 2);
  EXPECT_EQ(same[3], 0.4f);
  EXPECT_EQ(same[0], 0.1f);
}

}  // namespace
}  // namespace tulvo::render
