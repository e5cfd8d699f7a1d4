#include "internal/text/sprites.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include <gtest/gtest.h>

#include "internal/text/blur.h"

namespace tulvo::text {
namespace {

// A picture whose pixels all differ: premultiplied, alpha from 0.2 to 1.
Pic ramp(int w, int h) {
  Pic p = NewPic(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float a = 0.2f + 0.8f * float(y * w + x) / float(w * h);
      float* px = &p.P[(size_t(y) * w + x) * 4];
      px[0] = a * float(x) / w, px[1] = a * float(y) / h, px[2] = a * 0.5f, px[3] = a;
    }
  return p;
}

const float* at(const Pic& p, int x, int y) { return &p.P[(size_t(y) * p.W + x) * 4]; }
Rows all(const Pic& p) { return {0, p.H}; }

TEST(DrawSprite, AtScaleOneOverTransparentCopiesTheSprite) {
  Pic s = ramp(6, 4), d = NewPic(10, 10);
  drawSprite(d, all(d), s, 3, 2, 1, 1);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++)
      for (int c = 0; c < 4; c++) {
        bool on = x >= 3 && x < 9 && y >= 2 && y < 6;
        ASSERT_FLOAT_EQ(at(d, x, y)[c], on ? at(s, x - 3, y - 2)[c] : 0) << x << "," << y;
      }
}

TEST(DrawSprite, LaysOverAtTheOpacity) {
  Pic s = NewPic(1, 1), d = NewPic(1, 1);
  s.P = {0.4f, 0, 0, 0.5f};   // red at half coverage
  d.P = {0, 0, 0.8f, 0.8f};  // blue at 0.8
  drawSprite(d, all(d), s, 0, 0, 1, 0.5);
  // Each channel keeps 1 - 0.5·0.5 of itself and gains half the source's.
  EXPECT_FLOAT_EQ(d.P[0], 0.2f);
  EXPECT_FLOAT_EQ(d.P[2], 0.6f);
  EXPECT_FLOAT_EQ(d.P[3], 0.85f);
}

TEST(DrawSprite, ScalesAndClipsAtTheEdges) {
  Pic s = NewPic(2, 2);
  for (auto& v : s.P) v = 1;
  Pic d = NewPic(5, 5);
  drawSprite(d, all(d), s, -1, 1, 2, 1);  // 4 × 4 from (-1, 1): columns 0..2, rows 1..4
  EXPECT_FLOAT_EQ(at(d, 0, 2)[3], 1);
  EXPECT_FLOAT_EQ(at(d, 1, 3)[3], 1);
  EXPECT_FLOAT_EQ(at(d, 2, 4)[3], 0.5625f);  // the border fades over one sprite pixel
  EXPECT_FLOAT_EQ(at(d, 3, 2)[3], 0);
  EXPECT_FLOAT_EQ(at(d, 1, 0)[3], 0);
}

TEST(DrawSprite, TinyScalesAndFarOriginsDrawNothing) {
  Pic s = ramp(8, 8);
  struct Case {
    double ox, oy, k;
  } cases[] = {{0, 0, 0.0005}, {0, 0, 0.001}, {0, 0, 0}, {0, 0, -1}, {1e12, 0, 1}, {0, -1e12, 1}, {0, 0, NAN}};
  for (const auto& c : cases) {
    Pic d = NewPic(8, 8);
    drawSprite(d, all(d), s, c.ox, c.oy, c.k, 1);
    drawTurned(d, all(d), s, c.ox + 4, c.oy + 4, 4, 4, c.k, 0.3, 1);
    for (float v : d.P) ASSERT_EQ(v, 0) << c.ox << "," << c.oy << " k " << c.k;
  }
}

TEST(DrawTurned, AtNoTurnMatchesDrawSprite) {
  // Scale 1 has a path of its own; fractions either side of whole pixels
  // and origins off the picture go through both.
  struct Case {
    double ox, oy, k;
  } cases[] = {{3.25, 2.5, 1.5}, {3.25, 2.5, 1}, {-1.75, 7.9, 1}, {4, 3, 1}, {12.6, -2.2, 1}};
  for (const auto& c : cases) {
    Pic s = ramp(7, 5), a = NewPic(16, 12), b = NewPic(16, 12);
    drawSprite(a, all(a), s, c.ox, c.oy, c.k, 0.7);
    // The anchor (2, 1) of the sprite lands k times as far from the origin.
    drawTurned(b, all(b), s, c.ox + 2 * c.k, c.oy + c.k, 2, 1, c.k, 0, 0.7);
    // Within the sprite's rectangle; the turned lay covers the reach around
    // its anchor, so it may add faded border pixels beyond.
    const int x0 = int(std::floor(c.ox)), x1 = int(std::ceil(c.ox + 7 * c.k));
    const int y0 = int(std::floor(c.oy)), y1 = int(std::ceil(c.oy + 5 * c.k));
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 16; x++)
        for (int ch = 0; ch < 4; ch++)
          if (x >= x0 && x < x1 && y >= y0 && y < y1)
            ASSERT_NEAR(at(a, x, y)[ch], at(b, x, y)[ch], 1e-6f) << c.ox << " " << x << "," << y;
          else
            ASSERT_EQ(at(a, x, y)[ch], 0) << c.ox << " " << x << "," << y;
  }
}

TEST(DrawTurned, TurnsClockwiseOnScreen) {
  // One opaque pixel two right of the anchor, the middle of pixel (2, 2);
  // a quarter turn puts it two below.
  Pic s = NewPic(5, 5);
  float* p = &s.P[(2 * 5 + 4) * 4];
  p[0] = p[3] = 1;
  Pic d = NewPic(20, 20);
  drawTurned(d, all(d), s, 10.5, 10.5, 2.5, 2.5, 1, std::numbers::pi / 2, 1);
  EXPECT_NEAR(at(d, 10, 12)[3], 1, 1e-5);
  EXPECT_NEAR(at(d, 10, 12)[0], 1, 1e-5);
  EXPECT_NEAR(at(d, 12, 10)[3], 0, 1e-5);
  EXPECT_NEAR(at(d, 10, 8)[3], 0, 1e-5);
}

TEST(DrawTurned, ClippedAtThePicturesEdgesAsACropOfTheWholeDraw) {
  Pic s = ramp(30, 12);
  for (auto [px, py] : {std::pair{2.0, 3.0}, std::pair{38.0, 37.5}, std::pair{-5.0, 20.0}}) {
    Pic small = NewPic(40, 40), big = NewPic(120, 120);
    drawTurned(small, all(small), s, px, py, 15, 6, 1.3, 0.6, 0.9);
    drawTurned(big, all(big), s, px + 40, py + 40, 15, 6, 1.3, 0.6, 0.9);
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 40; x++)
        for (int c = 0; c < 4; c++)
          ASSERT_EQ(at(small, x, y)[c], at(big, x + 40, y + 40)[c]) << px << "," << py << " at " << x << "," << y;
  }
}

TEST(BlurredPic, BlursEachChannelApartAndLeavesTheSource) {
  Pic s = NewPic(9, 9);
  float* mid = &s.P[(4 * 9 + 4) * 4];
  mid[0] = 1, mid[2] = 0.5f, mid[3] = 1;
  Pic b = blurredPic(s, 1.5);
  std::vector<float> red(81), blue(81);
  for (int i = 0; i < 81; i++) red[i] = s.P[i * 4], blue[i] = s.P[i * 4 + 2];
  BlurPlane(red.data(), 9, 9, 1.5);
  BlurPlane(blue.data(), 9, 9, 1.5);
  for (int i = 0; i < 81; i++) {
    ASSERT_FLOAT_EQ(b.P[i * 4], red[i]);
    ASSERT_FLOAT_EQ(b.P[i * 4 + 1], 0);
    ASSERT_FLOAT_EQ(b.P[i * 4 + 2], blue[i]);
    ASSERT_FLOAT_EQ(b.P[i * 4 + 3], red[i]);
  }
  EXPECT_LT(b.P[(4 * 9 + 4) * 4 + 3], 0.5f);
  EXPECT_EQ(mid[3], 1);
}

}  // namespace
}  // namespace tulvo::text
