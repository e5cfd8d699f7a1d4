#include "internal/text/word_sprite.h"

#include <cmath>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "internal/text/layout.h"

namespace tulvo::text {
namespace {

const float* at(const Pic& p, int x, int y) { return &p.P[(size_t(y) * p.W + x) * 4]; }

// A body covering the rectangle [x0, x1) × [y0, y1) fully and nothing else.
std::vector<float> block(int w, int h, int x0, int y0, int x1, int y1) {
  std::vector<float> b(size_t(w) * h, 0.0f);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) b[size_t(y) * w + x] = 1;
  return b;
}

constexpr std::array<float, 3> red{1, 0, 0};

TEST(PaintWord, StrokeOfOneTenthAtPx100ReachesTenPixels) {
  engine::Title t;
  t.color = "#ff0000";
  t.stroke = 0.1;
  t.stroke_color = "#00ff00";
  Pic p = paintWord(block(60, 30, 0, 0, 20, 30), 60, 30, t, 100, red);
  struct Case {
    int x;
    float alpha, green;
  } cases[] = {
      {19, 1, 0},     // the glyph: fill over the outline
      {20, 1, 1},     // just outside
      {28, 1, 1},     // 9 px out
      {29, 0.5, 0.5}, // 10 px out: the soft edge
      {30, 0, 0},     // 11 px out
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(at(p, c.x, 15)[3], c.alpha) << "x " << c.x;
    EXPECT_FLOAT_EQ(at(p, c.x, 15)[1], c.green) << "x " << c.x;
  }
  EXPECT_FLOAT_EQ(at(p, 19, 15)[0], 1);
}

TEST(PaintWord, HollowLettersDrawTheRingWithItsGlow) {
  // Body 100 × 100 at (50, 50); the ring is 10 px outside it; the glow
  // (sigma 7) reaches about 20 px, far from the body's middle.
  struct Case {
    std::string name, color, glowColour;
    std::array<float, 3> glow;
  } cases[] = {
      {"hollow: glow in the stroke colour", "none", "", {1, 0, 0}},
      {"hollow: its own glow colour", "none", "#0000ff", {0, 0, 1}},
      {"filled: glow in the fill colour", "#ffffff", "", {1, 1, 1}},
  };
  for (const auto& c : cases) {
    engine::Title t;
    t.color = c.color;
    t.stroke = 0.1;
    t.stroke_color = "#ff0000";
    t.glow = 0.5;
    t.glow_color = c.glowColour;
    Pic p = paintWord(block(250, 250, 50, 50, 150, 150), 250, 250, t, 100, {1, 1, 1});
    const float* ring = at(p, 155, 100);
    EXPECT_FLOAT_EQ(ring[3], 1) << c.name;
    EXPECT_FLOAT_EQ(ring[0], 1) << c.name;
    EXPECT_FLOAT_EQ(ring[1], 0) << c.name;
    const float* glow = at(p, 164, 100);
    ASSERT_GT(glow[3], 0.05f) << c.name;
    ASSERT_LT(glow[3], 1) << c.name;
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(glow[i], c.glow[i] * glow[3]) << c.name << " channel " << i;
    const float* mid = at(p, 100, 100);
    if (c.color == "none")
      EXPECT_EQ(mid[3], 0) << c.name;
    else
      EXPECT_FLOAT_EQ(mid[1], 1) << c.name;
  }
}

TEST(PaintWord, ShadowOffsets) {
  // A 2 × 2 body at (20, 20): the shadow's small blur keeps it clear of the
  // body, so its middle is the body's moved by the offset.
  struct Case {
    std::string name;
    bool hard;
    double px, shadow;
    double dx, dy;
  } cases[] = {
      {"soft at px 100: 3 and 5", false, 100, 0.05, 3, 5},
      {"hard at px 100: 5 and 5", true, 100, 1, 5, 5},
      {"soft at px 50: halves away from zero", false, 50, 0.05, 2, 3},
  };
  for (const auto& c : cases) {
    engine::Title t;
    t.color = "#ffffff";
    t.shadow = c.shadow;
    t.shadow_hard = c.hard;
    Pic p = paintWord(block(60, 60, 20, 20, 22, 22), 60, 60, t, c.px, {1, 1, 1});
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 60; x++) {
        if (x >= 20 && x < 22 && y >= 20 && y < 22) continue;
        const float* q = at(p, x, y);
        EXPECT_EQ(q[0], 0) << c.name << ": the shadow is black";
        sum += q[3], sx += q[3] * x, sy += q[3] * y;
      }
    ASSERT_GT(sum, 0) << c.name;
    EXPECT_NEAR(sx / sum, 20.5 + c.dx, 1e-4) << c.name;
    EXPECT_NEAR(sy / sum, 20.5 + c.dy, 1e-4) << c.name;
  }
}

TEST(DrawWord, GlyphsSitOnTheBaselineAtTheirPen) {
  engine::Title t;
  t.text = "H";
  t.size = 0.2;
  t.y = 0.5;
  t.color = "#ffffff";
  auto set = layTitle(t, 480, 270);
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->units.size(), 1u);
  auto face = set->face->Raster(set->px);
  ASSERT_TRUE(face) << face.error().message();
  const unit& u = set->units[0];
  Pic p = drawWord(*face, *set, u, {1, 1, 1});
  ASSERT_EQ(p.W, u.sprW);
  ASSERT_EQ(p.H, u.sprH);

  // The H's ink ends on the baseline and lies within the margins.
  int lastRow = -1, firstCol = p.W, lastCol = -1;
  for (int y = 0; y < p.H; y++)
    for (int x = 0; x < p.W; x++)
      if (at(p, x, y)[3] > 0.5f) lastRow = y, firstCol = std::min(firstCol, x), lastCol = std::max(lastCol, x);
  double baseline = set->margin + set->asc;
  EXPECT_NEAR(lastRow + 1, baseline, 0.51);
  EXPECT_GE(firstCol, set->margin);
  EXPECT_LT(lastCol, p.W - set->margin);
  const float* stem = at(p, firstCol + 1, lastRow);  // the left stem's foot, white
  EXPECT_GT(stem[3], 0.5f);
  EXPECT_FLOAT_EQ(stem[0], stem[3]);

  // Pens at 1/64 pixel: half a pixel right and a quarter down moves the ink
  // so; a glyph far off the mask is left out.
  auto middle = [&](const std::vector<uint8_t>& m) {
    double s = 0, x = 0, y = 0;
    for (int j = 0; j < u.sprH; j++)
      for (int i = 0; i < u.sprW; i++) {
        double v = m[size_t(j) * u.sprW + i];
        s += v, x += v * i, y += v * j;
      }
    return std::array{x / s, y / s, s};
  };
  auto moved = u.glyphs;
  for (Glyph& g : moved) g.x += 32, g.y += 16;
  auto far = moved;
  far.push_back({u.glyphs[0].id, 0, -1000000 * 64, 0});
  far.push_back({u.glyphs[0].id, 0, 0, 1000000 * 64});
  auto a = middle(glyphMask(*face, u.glyphs, u.sprW, u.sprH, set->margin, set->asc));
  auto b = middle(glyphMask(*face, far, u.sprW, u.sprH, set->margin, set->asc));
  EXPECT_NEAR(b[0] - a[0], 0.5, 0.03);
  EXPECT_NEAR(b[1] - a[1], 0.25, 0.03);
  EXPECT_NEAR(b[2], a[2], a[2] * 0.01);
}

}  // namespace
}  // namespace tulvo::text
