/*
 * Checks matteControls on a picture with one horizontal edge, comparing its alpha with a copy
 * blurred separately by BlurPic. The picture is 1080 rows high, so one hundredth of the height is
 * 10.8 pixels.
 */
#include "internal/render/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "internal/render/blur.h"

namespace tulvo::render {
namespace {

// A 2 × 1080 picture, opaque white in its top half and transparent below.
constexpr int W = 2, H = 1080, Edge = 540;

std::vector<float> halfWhite() {
  std::vector<float> pic(size_t(W * H) * 4, 0);
  std::fill(pic.begin(), pic.begin() + size_t(W * Edge) * 4, 1.0f);
  return pic;
}

// Reads column 0, which stands for the row because both columns are alike.
float alphaAt(const std::vector<float>& pic, int y) { return pic[size_t(y * W) * 4 + 3]; }

TEST(MatteControls, ChokeIsInHundredthsOfTheHeight) {
  // The matte's new alpha is the copy blurred by 2 % of 1080 (21.6 pixels)
  // put through the ramp of the choke's sign.
  std::vector<float> blurred = halfWhite();
  BlurPic(blurred.data(), W, H, 21.6);
  // Here t is the blurred alpha at which the new matte starts; the ramp is 0.45 wide for either
  // sign.
  struct Case {
    double choke;
    float t;
  } cases[] = {{2, 0.05f}, {-2, 0.5f}};
  for (const Case& k : cases) {
    engine::Effect e;
    e.choke = k.choke;
    std::vector<float> pic = halfWhite();
    matteControls(pic.data(), W, H, e);
    for (int y : {500, 530, 539, 540, 550, 560, 580})
      EXPECT_NEAR(alphaAt(pic, y), std::clamp((alphaAt(blurred, y) - k.t) / 0.45f, 0.0f, 1.0f),
                  1e-6)
          << "choke " << k.choke << " row " << y;
    // Every pixel stays white at its own alpha, where it grew too.
    for (int y = 0; y < H; y++) {
      // White premultiplied means colour equals alpha, so a grown row left with its old black
      // would fail here.
      const float* px = &pic[size_t(y * W) * 4];
      ASSERT_NEAR(px[0], px[3], 1e-6) << "choke " << k.choke << " row " << y;
    }
  }
  engine::Effect grow, shrink;
  grow.choke = 2;
  shrink.choke = -2;
  std::vector<float> grown = halfWhite(), shrunk = halfWhite();
  matteControls(grown.data(), W, H, grow);
  matteControls(shrunk.data(), W, H, shrink);
  EXPECT_GT(alphaAt(grown, Edge + 20), 0.05f) << "a positive choke grows the matte";
  // Just inside the edge the blurred alpha is about 0.5, which the growing ramp takes to 1 and the
  // shrinking one to about 0.
  EXPECT_EQ(alphaAt(grown, Edge - 1), 1);
  EXPECT_LT(alphaAt(shrunk, Edge - 5), 0.2f) << "a negative choke shrinks it";
  EXPECT_EQ(alphaAt(shrunk, Edge + 1), 0);
}

// Without a choke no ramp applies, so the blurred alpha is the result.
TEST(MatteControls, MatteBlurAloneSoftensTheEdge) {
  engine::Effect e;
  e.matte_blur = 1;
  std::vector<float> pic = halfWhite(), blurred = halfWhite();
  matteControls(pic.data(), W, H, e);
  BlurPic(blurred.data(), W, H, 10.8);
  for (int y : {520, 539, 540, 560}) EXPECT_NEAR(alphaAt(pic, y), alphaAt(blurred, y), 1e-6) << y;
  EXPECT_GT(alphaAt(pic, Edge), 0.3f);
  EXPECT_LT(alphaAt(pic, Edge - 1), 0.7f);
}

TEST(MatteControls, WithNothingToDoThePictureStays) {
  std::vector<float> pic = halfWhite();
  // Neither branch runs, so the picture must match exactly.
  matteControls(pic.data(), W, H, engine::Effect{});
  EXPECT_EQ(pic, halfWhite());
}

}  // namespace
}  // namespace tulvo::render
