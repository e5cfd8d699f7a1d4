/*
 * Checks both layouts by building pictures of a single colour and reading back pixels on either
 * side of each edge, where a shift by one would show. The expected colours include the grey
 * ground, which is opaque.
 */
#include "internal/server/agent/tools/picture_sheets.h"

#include <gtest/gtest.h>

#include <array>

namespace tulvo::tools {
namespace {

using readback::Picture;

Picture filled(int w, int h, std::array<uint8_t, 4> px) {
  Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (size_t i = 0; i < p.P.size(); i += 4) std::copy(px.begin(), px.end(), p.P.begin() + i);
  return p;
}

std::array<uint8_t, 4> at(const Picture& p, int x, int y) {
  // Rows are stored one after another without padding, so pixel (x, y) starts at byte (y * W + x)
  // * 4.
  const uint8_t* px = &p.P[(size_t(y) * p.W + x) * 4];
  return {px[0], px[1], px[2], px[3]};
}

constexpr std::array<uint8_t, 4> kGrey = {24, 24, 24, 255};
constexpr std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
constexpr std::array<uint8_t, 4> kBlue = {0, 0, 255, 255};

TEST(Beside, LaysTheRightPictureEightPixelsOnWithGreyUnderTheLower) {
  Picture out = Beside(filled(320, 180, kRed), filled(320, 240, kBlue));
  // 320 + 8 + 320 wide, and as high as the taller picture.
  ASSERT_EQ(out.W, 648);
  ASSERT_EQ(out.H, 240);
  EXPECT_EQ(at(out, 319, 179), kRed);
  EXPECT_EQ(at(out, 320, 0), kGrey);
  EXPECT_EQ(at(out, 327, 239), kGrey);
  EXPECT_EQ(at(out, 328, 0), kBlue);
  EXPECT_EQ(at(out, 647, 239), kBlue);
  EXPECT_EQ(at(out, 0, 180), kGrey);
  EXPECT_EQ(at(out, 319, 239), kGrey);
  // Transparent pixels are copied as they are, not laid over the grey.
  Picture clear = Beside(filled(2, 2, {0, 0, 0, 0}), filled(2, 2, kRed));
  EXPECT_EQ(at(clear, 1, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(Stack, PutsEachPictureEightPixelsUnderTheOneBefore) {
  Picture row = filled(648, 240, kRed);
  Picture out = Stack({row, filled(100, 240, kBlue), row});
  ASSERT_EQ(out.W, 648);
  // Three heights of 240 and two gaps of 8. The pictures start at 0, 248 and 496, which leaves
  // rows 240 to 247 and 488 to 495 grey.
  ASSERT_EQ(out.H, 736);
  for (int y : {0, 239, 496, 735}) EXPECT_EQ(at(out, 600, y), kRed) << y;
  for (int y : {240, 247, 488, 495}) EXPECT_EQ(at(out, 50, y), kGrey) << y;
  EXPECT_EQ(at(out, 50, 248), kBlue);
  EXPECT_EQ(at(out, 100, 248), kGrey) << "right of a narrower picture";

  Picture one = Stack({filled(3, 5, kBlue)});
  EXPECT_EQ(one.W, 3);
  EXPECT_EQ(one.H, 5);
  // An empty list still gives a height of 1, with no width and so no pixels.
  Picture none = Stack({});
  EXPECT_EQ(none.W, 0);
  EXPECT_EQ(none.H, 1);
}

}  // namespace
}  // namespace tulvo::tools
