#include "internal/render/blur.h"

#include <vector>

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

TEST(BlurPic, PremultipliedEdgesKeepTheirColour) {
  // An opaque orange block on transparent: blurred, every pixel that gains
  // alpha carries the block's colour in proportion.
  const int w = 24, h = 16;
  std::vector<float> pic(w * h * 4, 0);
  for (int y = 5; y < 11; y++)
    for (int x = 8; x < 16; x++) {
      float* px = &pic[(y * w + x) * 4];
      px[0] = 1, px[1] = 0.5f, px[2] = 0, px[3] = 1;
    }
  auto before = pic;
  BlurPic(pic.data(), w, h, 0.49);
  EXPECT_EQ(pic, before);

  BlurPic(pic.data(), w, h, 2);
  int soft = 0;
  for (int i = 0; i < w * h; i++) {
    const float* px = &pic[i * 4];
    if (px[3] <= 1e-6f) continue;
    if (px[3] < 0.99f) soft++;
    ASSERT_NEAR(px[0] / px[3], 1, 1e-4) << i;
    ASSERT_NEAR(px[1] / px[3], 0.5f, 1e-4) << i;
    ASSERT_NEAR(px[2], 0, 1e-7) << i;
  }
  EXPECT_GT(soft, 40) << "the edges are soft";
  EXPECT_LT(pic[(0 * w + 0) * 4 + 3], 1e-3) << "the far corner stays clear";
}

}  // namespace
}  // namespace tulvo::render
