#include "internal/render/looks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "internal/render/hash.h"
#include "internal/render/light_fx.h"
#include "internal/text/pic.h"
#include "internal/render/test_pics_test.h"

namespace tulvo::render {
namespace {

using testing::at;
using testing::opaque;

// What each row of a white column keeps of its colour after scanlines.
std::vector<float> scanRows(int h, const engine::Effect& e, int64_t frame, double k) {
  text::Pic pic = opaque(1, h, 1);
  scanlines(pic.P.data(), 1, h, e, frame, k);
  std::vector<float> rows(h);
  for (int y = 0; y < h; y++) {
    rows[y] = pic.P[y * 4];
    EXPECT_EQ(pic.P[y * 4 + 3], 1) << "alpha stays";
  }
  return rows;
}

TEST(Scanlines, PeriodDepthAndDrift) {
  engine::Effect fx{.kind = "scanlines"};
  // 1080 rows at 0.4 % are 250 periods of 4.32, one darkest row each.
  std::vector<float> tall = scanRows(1080, fx, 0, 1);
  int darkest = 0;
  for (int y = 1; y + 1 < 1080; y++) darkest += tall[y] < tall[y - 1] && tall[y] <= tall[y + 1];
  EXPECT_EQ(darkest, 250);
  EXPECT_GE(*std::min_element(tall.begin(), tall.end()), 0.55f - 1e-6f) << "depth 0.45";

  // 200 rows would make 0.8 px: the period is 2, whose row middles all fall
  // half-way up the cosine.
  for (float v : scanRows(200, fx, 0, 1)) EXPECT_FLOAT_EQ(v, 1 - 0.45f * 0.25f);

  // Amounts beyond 1 darken no deeper.
  EXPECT_EQ(scanRows(1080, fx, 0, 3), tall);

  // Speed 1 with a period of 8 climbs one row a frame.
  engine::Effect moving{.kind = "scanlines", .size = 0.08, .speed = 1};
  std::vector<float> now = scanRows(100, moving, 0, 1), next = scanRows(100, moving, 1, 1);
  for (int y = 0; y + 1 < 100; y++) EXPECT_NEAR(next[y], now[y + 1], 1e-6) << y;
  // Late frames draw as exactly as early ones: frame 8000 is 1000 periods on.
  std::vector<float> late = scanRows(100, moving, 8000, 1);
  for (int y = 0; y < 100; y++) EXPECT_NEAR(late[y], now[y], 1e-6) << y;
}

TEST(SeedOf, FNV1a) {
  EXPECT_EQ(seedOf(""), 2166136261u);
  EXPECT_EQ(seedOf("a"), 0xe40c292cu);
  EXPECT_EQ(seedOf("foobar"), 0xbf9cf968u);
}

TEST(GlitchBands, FixedByIdAndFrame) {
  const int w = 1920, h = 1080;
  engine::Effect fx{.kind = "glitch"};
  // The share of frame groups that glitch, and the bands' bounds.
  auto share = [&](const std::string& id, double k, std::vector<bool>* which) {
    int on = 0;
    for (int g = 0; g < 2000; g++) {
      std::vector<GlitchBand> bands = GlitchBands(w, h, fx, 2 * g, id, k);
      EXPECT_EQ(bands, GlitchBands(w, h, fx, 2 * g + 1, id, k)) << "held for 2 frames";
      if (which) which->push_back(!bands.empty());
      if (bands.empty()) continue;
      on++;
      EXPECT_GE(bands.size(), 3u);
      EXPECT_LE(bands.size(), 9u);
      const double reach = std::min(2.0, k);
      for (const GlitchBand& b : bands) {
        EXPECT_GE(b.row, 0);
        EXPECT_LE(b.row, h);
        EXPECT_GE(b.height, std::max(2, int(0.01 * h)));
        EXPECT_LE(b.height, int(0.08 * h));
        EXPECT_LE(std::abs(b.shift), 0.06 * reach * w);
        EXPECT_GE(b.split, 0);
        EXPECT_LE(b.split, 0.01 * reach * w);
      }
    }
    return on / 2000.0;
  };
  std::vector<bool> clipA, clipB;
  EXPECT_NEAR(share("clip-a", 1, &clipA), 0.3, 0.04);
  EXPECT_NEAR(share("clip-b", 1, &clipB), 0.3, 0.04);
  EXPECT_NE(clipA, clipB) << "another id glitches on other frames";
  EXPECT_NEAR(share("clip-a", 3, nullptr), 0.9, 0.03);
  EXPECT_NEAR(share("clip-a", 7, nullptr), 0.9, 0.03);

  // Frames 10 and 11 fall in one group of the default hold; a hold of 3
  // groups 9, 10 and 11.
  EXPECT_EQ(GlitchBands(w, h, fx, 10, "x", 3), GlitchBands(w, h, fx, 11, "x", 3));
  engine::Effect slow{.kind = "glitch", .speed = 3.9};
  EXPECT_EQ(GlitchBands(w, h, slow, 9, "x", 3), GlitchBands(w, h, slow, 11, "x", 3));
  EXPECT_EQ(GlitchBands(w, h, slow, 9, "x", 3), GlitchBands(w, h, fx, 6, "x", 3))
      << "group 3 either way";
}

TEST(Glitch, BandsMoveTheirRowsRoundThePicture) {
  // Each pixel's colours name its column, so a torn row shows where each
  // channel came from.
  const int w = 64, h = 48;
  text::Pic pic = text::NewPic(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float* px = at(pic, x, y);
      px[0] = px[1] = px[2] = float(x) / w;
      px[3] = x % 2 ? 1.0f : 0.5f;
    }
  engine::Effect fx{.kind = "glitch"};
  int frame = 0;
  std::vector<GlitchBand> bands;
  for (; bands.empty(); frame += 2) bands = GlitchBands(w, h, fx, frame, "c1", 2);
  frame -= 2;
  const text::Pic before = pic;
  glitch(pic.P.data(), w, h, fx, frame, "c1", 2);

  std::map<int, GlitchBand> rowBand;  // the last band over each row decides it
  for (const GlitchBand& b : bands)
    for (int y = b.row; y < std::min(h, b.row + b.height); y++) rowBand[y] = b;
  auto wrap = [&](int x) { return ((x % w) + w) % w; };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float* px = &pic.P[(size_t(y) * w + x) * 4];
      auto it = rowBand.find(y);
      if (it == rowBand.end()) {
        for (int c = 0; c < 4; c++) EXPECT_EQ(px[c], before.P[(size_t(y) * w + x) * 4 + c]);
        continue;
      }
      const GlitchBand& b = it->second;
      const int red = wrap(x - b.shift - b.split), green = wrap(x - b.shift),
                blue = wrap(x - b.shift + b.split);
      EXPECT_FLOAT_EQ(px[0], float(red) / w) << x << "," << y;
      EXPECT_FLOAT_EQ(px[1], float(green) / w) << x << "," << y;
      EXPECT_FLOAT_EQ(px[2], float(blue) / w) << x << "," << y;
      EXPECT_EQ(px[3], (red % 2 || green % 2 || blue % 2) ? 1.0f : 0.5f) << x << "," << y;
    }

  // The same frame of the same clip tears alike every time.
  text::Pic again = before;
  glitch(again.P.data(), w, h, fx, frame, "c1", 2);
  EXPECT_EQ(again.P, pic.P);

  // A frame that doesn't glitch leaves the picture as it was.
  int calm = 0;
  while (!GlitchBands(w, h, fx, calm, "c1", 2).empty()) calm += 2;
  text::Pic still = before;
  glitch(still.P.data(), w, h, fx, calm, "c1", 2);
  EXPECT_EQ(still.P, before.P);
}

TEST(Photocopy, InkPaperAndRepeats) {
  const int w = 33, h = 33;
  engine::Effect fx{.kind = "photocopy"};
  // Grey at the level, at the very centre where the corners' fade is 0:
  // half ink, tipped by the grain of its 2 × 2 cell.
  const float grey = 0.5f;
  text::Pic pic = opaque(w, h, grey);
  photocopy(pic.P.data(), w, h, fx, 0, 1);
  const float grain = unitHash(16 / 2, 16 / 2, 0) - 0.5f;
  const bool speck = unitHash(16 / 3 + 911, 16 / 3 + 313, 0) > 0.996f;
  const float t = speck ? 1 : 1 / (std::exp(0.12f * grain * 14) + 1);
  const float paper[3] = {241 / 255.0f, 238 / 255.0f, 228 / 255.0f}, ink[3] = {0.07f, 0.07f, 0.08f};
  for (int c = 0; c < 3; c++)
    EXPECT_NEAR(at(pic, 16, 16)[c], (1 - t) * paper[c] + t * ink[c], 1e-5);

  // Black turns to ink and white to paper, away from the corners.
  text::Pic dark = opaque(w, h, 0), light = opaque(w, h, 1);
  photocopy(dark.P.data(), w, h, fx, 0, 1);
  photocopy(light.P.data(), w, h, fx, 0, 1);
  EXPECT_NEAR(at(dark, 16, 16)[0], 0.07f, 0.01f);
  if (!speck) {
    EXPECT_NEAR(at(light, 16, 16)[0], paper[0], 0.01f);
  }

  // Transparent pixels stay; the grain and specks hold for three frames.
  text::Pic holes = text::NewPic(w, h);
  photocopy(holes.P.data(), w, h, fx, 0, 1);
  EXPECT_EQ(holes.P, text::NewPic(w, h).P);
  auto draw = [&](int64_t frame) {
    text::Pic p = opaque(w, h, grey);
    photocopy(p.P.data(), w, h, fx, frame, 1);
    return p.P;
  };
  EXPECT_EQ(draw(3), draw(5));
  EXPECT_NE(draw(2), draw(3));
}

TEST(Outline, DrawnOnlyOutsideTheShape) {
  // A 7 × 7 square on nothing: the line hugs it outside.
  const int w = 21, h = 21;
  text::Pic pic = text::NewPic(w, h);
  for (int y = 7; y < 14; y++)
    for (int x = 7; x < 14; x++) at(pic, x, y)[0] = at(pic, x, y)[3] = 1;
  const text::Pic before = pic;
  outline(pic.P.data(), w, h, engine::Effect{.kind = "outline", .color = "#00ff00"}, 1);
  EXPECT_EQ(std::vector<float>(at(pic, 10, 10), at(pic, 10, 10) + 4),
            std::vector<float>(&before.P[(10 * w + 10) * 4], &before.P[(10 * w + 10) * 4] + 4));
  const float* rim = at(pic, 14, 10);
  EXPECT_GT(rim[3], 0.5f);
  EXPECT_EQ(rim[1], rim[3]) << "green as deep as the line";
  EXPECT_EQ(rim[0], 0);
  EXPECT_EQ(at(pic, 2, 2)[3], 0) << "far from the shape";

  // A picture opaque everywhere has no outside.
  text::Pic full = opaque(8, 8, 0.4f);
  const std::vector<float> flat = full.P;
  outline(full.P.data(), 8, 8, engine::Effect{.kind = "outline", .size = 0.2}, 1);
  EXPECT_EQ(full.P, flat);
}

TEST(LooksApply, RunsTheLooksInOrder) {
  // Every look on at once draws what calling them in the chain's order does.
  std::map<std::string, engine::Effect> fx = {
      {"halation", {.kind = "halation", .amount = 1}},
      {"flare", {.kind = "flare", .amount = 0.8}},
      {"photocopy", {.kind = "photocopy", .amount = 0.6}},
      {"glitch", {.kind = "glitch", .amount = 3}},
      {"scanlines", {.kind = "scanlines", .amount = 1}},
      {"outline", {.kind = "outline", .amount = 1}},
  };
  auto find = [&](std::string_view kind) {
    auto it = fx.find(std::string(kind));
    return it == fx.end() ? FoundFX{} : FoundFX{&it->second, it->second.amount};
  };
  engine::Clip clip;
  clip.id = "c9";
  const int w = 40, h = 30;
  int64_t frame = 0;
  while (GlitchBands(w, h, fx["glitch"], frame, clip.id, 3).empty()) frame += 2;
  text::Pic pic = text::NewPic(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float* px = at(pic, x, y);
      const float v = float((x * 7 + y * 3) % 11) / 10;
      px[0] = v, px[1] = v * 0.5f, px[2] = 1 - v, px[3] = 1;
    }
  text::Pic want = pic;
  halation(want.P.data(), w, h, fx["halation"], 1);
  flare(want.P.data(), w, h, fx["flare"], 0.8);
  photocopy(want.P.data(), w, h, fx["photocopy"], frame, 0.6);
  glitch(want.P.data(), w, h, fx["glitch"], frame, clip.id, 3);
  scanlines(want.P.data(), w, h, fx["scanlines"], frame, 1);
  looksApply(pic.P.data(), w, h, clip, find, frame);
  EXPECT_EQ(pic.P, want.P);

  // An amount of 0 or a missing kind runs nothing; the outline is apart.
  fx = {{"scanlines", {.kind = "scanlines", .amount = 0}}};
  const std::vector<float> before = pic.P;
  looksApply(pic.P.data(), w, h, clip, find, frame);
  outlineApply(pic.P.data(), w, h, find);
  EXPECT_EQ(pic.P, before);
}

}  // namespace
}  // namespace tulvo::render
