#include "internal/render/blur.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "internal/text/blur.h"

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

TEST(BlurPic, EachChannelAsItsOwnPlane) {
  // The picture blurs exactly as its channels would one plane at a time;
  // sizes and sigmas whose boxes pass the edges included.
  struct Case {
    int w, h;
    double sigma;
  } cases[] = {{37, 23, 2.2}, {37, 23, 9}, {5, 40, 30}, {1, 1, 3}};
  for (const auto& c : cases) {
    const size_t n = size_t(c.w) * c.h;
    std::vector<float> pic(n * 4);
    for (size_t i = 0; i < pic.size(); i++) pic[i] = float((i * 7919) % 101) / 100;
    std::vector<float> want = pic;
    for (int ch = 0; ch < 4; ch++) {
      std::vector<float> plane(n);
      for (size_t i = 0; i < n; i++) plane[i] = want[i * 4 + ch];
      text::BlurPlane(plane.data(), c.w, c.h, c.sigma);
      for (size_t i = 0; i < n; i++) want[i * 4 + ch] = plane[i];
    }
    BlurPic(pic.data(), c.w, c.h, c.sigma);
    EXPECT_EQ(pic, want) << c.w << "×" << c.h << " sigma " << c.sigma;
  }
}

}  // namespace
}  // namespace tulvo::render
