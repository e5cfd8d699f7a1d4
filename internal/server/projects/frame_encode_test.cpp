#include "internal/server/projects/frame_encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tulvo::projects {
namespace {

TEST(FrameEncode, CanvasValuesRoundIntoRangeAndNaNIsBlack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One pixel per case: r, g, b.
  const std::vector<float> rgb = {0.5f, 1.2f, -0.3f, nan, 0.999f, 0.001f};
  RGBA8 eight = CanvasRGBA8(rgb.data(), 2, 1);
  EXPECT_EQ(eight.P, (std::vector<uint8_t>{128, 255, 0, 255, 0, 255, 0, 255}));
  std::vector<uint16_t> sixteen = CanvasRGBA16(rgb.data(), 2, 1);
  EXPECT_EQ(sixteen, (std::vector<uint16_t>{32768, 65535, 0, 65535, 0, 65469, 66, 65535}));
}

TEST(FrameEncode, ACropReachingPastThePictureReadsTransparentBlackThere) {
  // A white 8 × 2 picture; the crop starts half its width to the left.
  RGBA8 white{8, 2, std::vector<uint8_t>(8 * 2 * 4, 255)};
  auto scaled = ScaleTo(white, 8, server::Crop{.x = -0.5, .y = 0, .w = 1, .h = 1});
  ASSERT_TRUE(scaled) << scaled.error().message();
  EXPECT_EQ(scaled->W, 8);
  EXPECT_EQ(scaled->H, 2);
  EXPECT_EQ(scaled->P[0], 0) << "the left edge lies outside";
  EXPECT_EQ(scaled->P[7 * 4], 255) << "the right edge is the picture's middle";

  auto whole = ScaleTo(white, 64, std::nullopt);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->H, 16);
  EXPECT_EQ(whole->P[(16 * 64 - 1) * 4], 255);
  // A crop of a hundredth at the least, one row at the least, and at least
  // two rows out.
  auto thin = ScaleTo(white, 64, server::Crop{.x = 0, .y = 0, .w = 1, .h = 0.001});
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->H, 8);
  auto flat = ScaleTo(RGBA8{64, 1, std::vector<uint8_t>(64 * 4, 9)}, 64, std::nullopt);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->H, 2);
}

}  // namespace
}  // namespace tulvo::projects
