/*
 * Encodes small pictures with PicPNG and reads them back through libpng's simplified API, so the
 * checks are on decoded pixels and not on file bytes. One test pins exact bytes for awkward
 * alphas, one compares a larger picture within rounding, and one covers the two ways a call can
 * fail.
 */
#include "internal/text/png.h"

#include <png.h>

#include <vector>

#include <gtest/gtest.h>

#include "internal/text/noise.h"

namespace tulvo::text {
namespace {

struct Decoded {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
};

Decoded decode(const std::string& bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) << img.message;
  img.format = PNG_FORMAT_RGBA;
  Decoded d{int(img.width), int(img.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(img))};
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, d.rgba.data(), 0, nullptr)) << img.message;
  return d;
}

TEST(PicPNG, StoresStraightAlphaInBytes) {
  Pic p = NewPic(3, 2);
  auto set = [&](int i, std::array<float, 4> v) { std::copy(v.begin(), v.end(), &p.P[i * 4]); };
  set(0, {0.25f, 0.25f, 0.25f, 0.5f});  // half-covered mid grey
  set(1, {0.8f, 0.1f, 0, 0.5f});        // red above its alpha
  set(2, {0.3f, 0.3f, 0.3f, 0});        // no alpha: nothing of the colour
  set(3, {2, 1, 0.5f, 1.5f});           // alpha above 1
  set(4, {-0.2f, 0.5f, 1, 1});
  set(5, {1, 1, 1, -0.1f});
  auto png = PicPNG(p);
  ASSERT_TRUE(png.ok()) << png.error().message();
  Decoded d = decode(*png);
  EXPECT_EQ(d.w, 3);
  EXPECT_EQ(d.h, 2);
  // Pixel 3 is divided by its alpha of 1.5 before that alpha is held to 1: 1 / 1.5 gives 170 and
  // 0.5 / 1.5 gives 85.
  EXPECT_EQ(d.rgba, (std::vector<uint8_t>{128, 128, 128, 128, 255, 51,  0,   128, 0, 0, 0, 0,  //
                                          255, 170, 85,  255, 0,   128, 255, 255, 0, 0, 0, 0}));
}

TEST(PicPNG, LargerPictureRoundTrips) {
  Pic p = NewPic(97, 31);
  for (int i = 0; i < 97 * 31; i++) {
    // Alpha cycles through 0, 0.25, 0.5, 0.75 and 1, so every fifth pixel is fully transparent.
    float a = (i % 5) / 4.0f, v = GrainNoise(i, 3, 1);
    p.P[i * 4 + 0] = v * a;
    p.P[i * 4 + 1] = (1 - v) * a;
    p.P[i * 4 + 2] = a / 2;
    p.P[i * 4 + 3] = a;
  }
  auto png = PicPNG(p);
  ASSERT_TRUE(png.ok()) << png.error().message();
  Decoded d = decode(*png);
  ASSERT_EQ(d.rgba.size(), 97u * 31 * 4);
  for (int i = 0; i < 97 * 31; i++) {
    float a = p.P[i * 4 + 3];
    if (a == 0) {
      ASSERT_EQ(d.rgba[i * 4 + 3], 0);
      continue;
    }
    for (int c = 0; c < 4; c++) {
      float want = c == 3 ? a : p.P[i * 4 + c] / a;
      // Rounding to a byte moves a value by at most half a step; the rest allows for float error.
      ASSERT_NEAR(d.rgba[i * 4 + c], want * 255, 0.5 + 1e-3) << "pixel " << i << " ch " << c;
    }
  }
}

TEST(PicPNG, EncoderAndSizeErrors) {
  // Zero pixels match zero values, so the size check passes and libpng itself refuses the width of
  // 0.
  auto empty = PicPNG(NewPic(0, 4));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "Invalid IHDR data");  // libpng's own words

  Pic torn = NewPic(4, 4);
  // Ten values where 4 × 4 pixels need 64, so the call fails before any encoding.
  torn.P.resize(10);
  auto bad = PicPNG(torn);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), errs::Kind::invalid);
}

}  // namespace
}  // namespace tulvo::text
