#include "internal/server/picture/viewer/frame_file.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  const float cases[] = {0.0f, 1.0f, -0.25f, 1.5f, nan, 1.0f / 65535.0f, 0.49f / 65535.0f};
  const uint16_t want[] = {0, 65535, 0, 65535, 0, 1, 0};
  constexpr size_t k = std::size(cases);
  // Past one part of 1024 pixels, so the parts meet, and with samples left
  // over after the last four.
  constexpr size_t n = 3 * 1501;
  std::vector<float> canvas(n, 0.5f);
  for (size_t i = 0; i < k; ++i) canvas[i] = cases[i];
  std::vector<uint8_t> px(2 * n, 0xaa);
  Pack(canvas, px);
  auto sample = [&](size_t i) { return uint16_t(px[2 * i] | px[2 * i + 1] << 8); };
  for (size_t i = 0; i < k; ++i) EXPECT_EQ(sample(i), want[i]) << i;
  for (size_t i = k; i < n; ++i) ASSERT_EQ(sample(i), 32768) << i;
  // A pixel alone is fewer samples than are packed at once.
  for (size_t i = 0; i < k; ++i) {
    const std::vector<float> one(3, cases[i]);
    Pack(one, px);
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(sample(c), want[i]) << "alone " << i;
  }
}

// Rows packed alone, cut anywhere, make the bytes of the canvas packed whole.
TEST(FrameFile, PackedRowsAreTheBytesOfTheWholeCanvasPacked) {
  constexpr size_t n = 2049;
  std::vector<float> canvas(3 * n);
  for (size_t i = 0; i < canvas.size(); ++i) canvas[i] = float(i % 301) / 250.0f - 0.1f;
  canvas[7] = std::numeric_limits<float>::quiet_NaN();
  std::vector<uint8_t> want(FrameBytes(int(n), 1)), got(want.size(), 0xaa);
  Pack(canvas, want);
  for (size_t from = 0; from < n;) {
    const size_t to = std::min(n, from + 1 + from % 389);
    PackRows(std::span(canvas).subspan(3 * from, 3 * (to - from)),
             std::span(got).subspan(kBytesPerPixel * from, kBytesPerPixel * (to - from)));
    from = to;
  }
  EXPECT_EQ(got, want);
}

// Every byte value, over more pixels than one part, goes straight to the
// samples Pack makes of the canvas drawn from it; any pixel not opaque
// refuses the frame, wherever it lies.
TEST(FrameFile, OpaqueBytesGoStraightToTheSamplesTheirCanvasPacksTo) {
  constexpr int w = 1500, h = 1;
  std::vector<uint8_t> rgba(size_t(w) * 4);
  std::vector<float> canvas(size_t(w) * 3);
  for (size_t p = 0; p < size_t(w); ++p) {
    for (size_t c = 0; c < 3; ++c) {
      const uint8_t v = uint8_t((p * 3 + c * 85) % 256);
      rgba[p * 4 + c] = v;
      canvas[p * 3 + c] = float(v) / 255.0f;
    }
    rgba[p * 4 + 3] = 255;
  }
  std::vector<uint8_t> want(FrameBytes(w, h)), got(want.size(), 0xaa);
  Pack(canvas, want);
  ASSERT_TRUE(OpaqueRGB48(rgba, w, h, got));
  EXPECT_EQ(got, want);

  for (size_t at : {size_t(0), size_t(1100), size_t(w - 1)}) {
    auto seeThrough = rgba;
    seeThrough[at * 4 + 3] = 254;
    EXPECT_FALSE(OpaqueRGB48(seeThrough, w, h, got)) << at;
  }
  std::vector<uint8_t> shortOut(want.size() - 1);
  EXPECT_FALSE(OpaqueRGB48(rgba, w, h, shortOut));
  EXPECT_FALSE(OpaqueRGB48(std::span(rgba).first(rgba.size() - 1), w, h, got));
}

}  // namespace
}  // namespace tulvo::viewer
