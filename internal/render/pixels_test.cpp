#include "internal/render/pixels.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

using RGBA = std::array<float, 4>;

RGBA pixel(const text::Pic& p, int i) {
  return {p.P[i * 4], p.P[i * 4 + 1], p.P[i * 4 + 2], p.P[i * 4 + 3]};
}

void expectPixel(const text::Pic& p, int i, RGBA want) {
  RGBA got = pixel(p, i);
  for (int c = 0; c < 4; c++) EXPECT_NEAR(got[c], want[c], 1e-6) << "pixel " << i << " ch " << c;
}

TEST(Premult, EightBitsStraightToPremultiplied) {
  std::vector<uint8_t> raw = {255, 128, 0, 128, 10, 20, 30, 0, 51, 102, 153, 255};
  text::Pic p;
  Premult(raw, p, 3, 1);
  ASSERT_EQ(p.W, 3);
  ASSERT_EQ(p.P.size(), 12u);
  float a = 128 / 255.0f;
  expectPixel(p, 0, {a, 128 / 255.0f * a, 0, a});
  expectPixel(p, 1, {0, 0, 0, 0});
  expectPixel(p, 2, {0.2f, 0.4f, 0.6f, 1});

  // A short frame fills what it holds; the rest is transparent.
  raw.resize(6);
  Premult(raw, p, 2, 2);
  ASSERT_EQ(p.P.size(), 16u);
  expectPixel(p, 0, {a, 128 / 255.0f * a, 0, a});
  for (int i = 1; i < 4; i++) expectPixel(p, i, {0, 0, 0, 0});

  // Into a picture of the same size, which keeps its storage: what the
  // short frame does not hold is transparent again, not the last frame's.
  std::vector<uint8_t> full(16, 255);
  Premult(full, p, 2, 2);
  const float* before = p.P.data();
  Premult(raw, p, 2, 2);
  EXPECT_EQ(p.P.data(), before);
  expectPixel(p, 0, {a, 128 / 255.0f * a, 0, a});
  for (int i = 1; i < 4; i++) expectPixel(p, i, {0, 0, 0, 0});
}

TEST(Premult, EveryByteToTheBitOfItsDivision) {
  // Converted as byte / 255 × alpha / 255 always was, so frames drawn
  // before stay bit for bit the same.
  std::vector<uint8_t> raw;
  for (int a : {255, 128, 1})
    for (int c = 0; c < 256; ++c)
      raw.insert(raw.end(), {uint8_t(c), uint8_t(255 - c), 0, uint8_t(a)});
  text::Pic p;
  Premult(raw, p, 256, 3);
  for (size_t i = 0; i < raw.size() / 4; ++i) {
    const uint8_t* s = &raw[i * 4];
    const float a = s[3] / 255.0f;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(p.P[i * 4 + c], s[c] / 255.0f * a) << i << " " << c;
    ASSERT_EQ(p.P[i * 4 + 3], a) << i;
  }
}

TEST(Premult16, SixteenBitWordsAcrossChunks) {
  // 600 pixels: three chunks of 256, the last one short.
  const int w = 30, h = 20;
  std::vector<uint8_t> raw(w * h * 8);
  for (int i = 0; i < w * h; i++) {
    uint16_t word[4] = {uint16_t(i * 100), uint16_t(65535 - i), uint16_t(i), uint16_t(i * 109)};
    std::memcpy(&raw[i * 8], word, 8);
  }
  text::Pic p;
  Premult16(raw, p, w, h);
  ASSERT_EQ(p.P.size(), size_t(w * h * 4));
  for (int i : {0, 1, 255, 256, 511, 512, 599}) {
    float a = uint16_t(i * 109) / 65535.0f;
    expectPixel(
        p, i, {uint16_t(i * 100) / 65535.0f * a, (65535 - i) / 65535.0f * a, i / 65535.0f * a, a});
  }
}

TEST(PremultF32, PlanesGBRAWithAlphaHeld) {
  // Two pixels; planes G, B, R, A.
  std::vector<float> planes = {0.5f, 0.25f, 0.1f, 2.0f, 0.9f, 0.3f, 1.5f, -0.2f};
  std::vector<uint8_t> raw(planes.size() * 4);
  std::memcpy(raw.data(), planes.data(), raw.size());
  text::Pic p;
  PremultF32(raw, p, 2, 1);
  expectPixel(p, 0, {0.9f, 0.5f, 0.1f, 1});  // alpha 1.5 stores 1; colours unclamped
  EXPECT_EQ(pixel(p, 0)[0], 0.9f);
  expectPixel(p, 1, {0, 0, 0, 0});  // alpha -0.2 stores 0 and no colour
  planes[1] = 2.0f;
  std::memcpy(raw.data(), planes.data(), raw.size());
  PremultF32(raw, p, 2, 1);
  EXPECT_FLOAT_EQ(pixel(p, 1)[1], 0);
  EXPECT_FLOAT_EQ(pixel(p, 0)[1], 0.5f);

  // Without the alpha plane's value a pixel stays transparent.
  raw.resize(7 * 4);
  PremultF32(raw, p, 2, 1);
  expectPixel(p, 0, {0.9f, 0.5f, 0.1f, 1});
  expectPixel(p, 1, {0, 0, 0, 0});
}

TEST(RGB24, RoundsAndClamps) {
  const std::vector<float> values = {-0.1f,    1.2f,      0.5f,       1 / 255.0f, 0.999f, NAN,
                                     INFINITY, -INFINITY, 0.3f / 255, 2 / 255.0f, 1e30f};
  const std::vector<uint8_t> want = {0, 255, 128, 1, 255, 0, 255, 0, 0, 2, 255};
  // Shifted so each value is taken four at a time in every place and alone.
  for (size_t shift = 0; shift < 4; ++shift) {
    std::vector<float> canvas(shift, 0);
    canvas.insert(canvas.end(), values.begin(), values.end());
    std::vector<uint8_t> out(canvas.size(), 7);
    RGB24(canvas, out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + std::ptrdiff_t(shift), out.end()), want) << shift;
  }

  // A frame over many parts: every value lands in its own byte.
  std::vector<float> big(3 * 1000);
  for (size_t i = 0; i < big.size(); i++) big[i] = float(i % 256) / 255.0f;
  std::vector<uint8_t> bytes(big.size());
  RGB24(big, bytes);
  for (size_t i = 0; i < big.size(); i++) ASSERT_EQ(bytes[i], i % 256) << i;
}

}  // namespace
}  // namespace tulvo::render
