#include "internal/server/picture/viewer/frame_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tulvo::viewer {
namespace {

TEST(FrameFile, SidesAreHeldTo16Through8192AndMadeEvenHalvesUp) {
  struct {
    int64_t asked;
    int want;
  } cases[] = {{-5, 16},     {1, 16},      {16, 16},     {17, 18},     {1081, 1082},
               {1920, 1920}, {8191, 8192}, {8192, 8192}, {10000, 8192}};
  for (auto c : cases) EXPECT_EQ(EvenSide(c.asked), c.want) << c.asked;
  EXPECT_EQ(FileSize(1920, 1080), 4096u + 72u * 1920 * 1080);
  EXPECT_EQ(PixelsAt(11, 16, 16), 4096u + 11u * 16 * 16 * 6);
}

TEST(FrameFile, SequenceWordsGoOddThenEvenAndNeverWrapToNeverWritten) {
  struct {
    uint32_t seq, odd;
  } cases[] = {{0, 1}, {2, 3}, {3, 5}, {UINT32_MAX - 1, 1}, {UINT32_MAX, 1}};
  for (auto c : cases) EXPECT_EQ(OddAfter(c.seq), c.odd) << c.seq;
}

TEST(FrameFile, PackRoundsClipsAndWritesLittleEndianRGB) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Past one part of 1024 pixels, so the parts meet.
  std::vector<float> canvas(3 * 1500, 0.5f);
  const float firsts[] = {0.0f, 1.0f, -0.25f, 1.5f, nan, 1.0f / 65535.0f, 0.49f / 65535.0f};
  for (size_t i = 0; i < std::size(firsts); ++i) canvas[i] = firsts[i];
  std::vector<uint8_t> px(6 * 1500, 0xaa);
  Pack(canvas, px);
  auto sample = [&](size_t i) { return uint16_t(px[2 * i] | px[2 * i + 1] << 8); };
  const uint16_t want[] = {0, 65535, 0, 65535, 0, 1, 0};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(sample(i), want[i]) << i;
  for (size_t i = std::size(want); i < 3 * 1500; ++i) ASSERT_EQ(sample(i), 32768) << i;
}

}  // namespace
}  // namespace tulvo::viewer
