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
  std::vector<float> canvas = {-0.1f, 1.2f, 0.5f, 1 / 255.0f, 0.999f, NAN};
  std::vector<uint8_t> out(canvas.size(), 7);
  RGB24(canvas, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 255, 128, 1, 255, 0}));

  // A frame over many parts: every value lands in its own byte.
  std::vector<float> big(3 * 1000);
  for (size_t i = 0; i < big.size(); i++) big[i] = float(i % 256) / 255.0f;
  std::vector<uint8_t> bytes(big.size());
  RGB24(big, bytes);
  for (size_t i = 0; i < big.size(); i++) ASSERT_EQ(bytes[i], i % 256) << i;
}

}  // namespace
}  // namespace tulvo::render
