#include "internal/gpu/to_pic.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tulvo::gpu {
namespace {

// One frame of a format with every luma sample y and every chroma sample
// cb, cr (16-bit formats take the values little-endian).
YUV flat(const char* pix, int w, int h, bool full, std::uint16_t y, std::uint16_t cb,
         std::uint16_t cr) {
  YUV f;
  f.Form = FormOf(pix, w, h, "", full).first;
  f.Raw.assign(f.Form.size, 0);
  auto put = [&](int plane, std::uint64_t count, std::uint16_t v) {
    for (std::uint64_t k = 0; k < count; ++k) {
      std::uint8_t* at = f.Raw.data() + f.Form.off[plane] + k * f.Form.bytes;
      at[0] = v & 0xFF;
      if (f.Form.bytes == 2) at[1] = v >> 8;
    }
  };
  const std::uint64_t chroma = (f.Form.off[2] - f.Form.off[1]) / f.Form.bytes;
  put(0, std::uint64_t(w) * h, y);
  put(1, chroma, cb);
  put(2, chroma, cr);
  return f;
}

std::array<float, 4> firstPixel(const YUV& frame) {
  text::Pic pic = text::NewPic(static_cast<int>(frame.Form.W), static_cast<int>(frame.Form.H));
  ToPic(frame, pic);
  return {pic.P[0], pic.P[1], pic.P[2], pic.P[3]};
}

TEST(ToPic, MapsBlackAndWhiteByRange) {
  struct Case {
    const char* pix;
    bool full;
    std::uint16_t y, c;
    float want;
  } cases[] = {
      {"yuv420p", false, 16, 128, 0},     {"yuv420p", false, 235, 128, 1},
      {"yuv444p10le", false, 64, 512, 0}, {"yuv444p10le", false, 940, 512, 1},
      {"yuv422p", true, 255, 128, 1},     {"yuv422p", true, 0, 128, 0},
  };
  for (const auto& c : cases) {
    auto px = firstPixel(flat(c.pix, 4, 4, c.full, c.y, c.c, c.c));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], c.want, 1e-6) << c.pix << " Y " << c.y;
    EXPECT_EQ(px[3], 1) << c.pix;
  }
}

TEST(ToPic, ClampsEachChannelAndTakesGreenFromTheUnclampedOnes) {
  // Full-range 8-bit grey with Cr at its top: r runs past 1 and is clamped;
  // g comes from the unclamped r and goes below 0.
  auto px = firstPixel(flat("yuv444p", 2, 2, true, 128, 128, 255));
  const float y = 128 / 255.0f, cr = 127 / 255.0f, kr = 0.2126f, kb = 0.0722f;
  const float r = y + 2 * (1 - kr) * cr;
  EXPECT_EQ(px[0], 1);
  EXPECT_NEAR(px[1], std::max(0.0f, (y - kr * r - kb * y) / (1 - kr - kb)), 1e-6);
  EXPECT_NEAR(px[2], y, 1e-6);
}

TEST(ToPic, PremultipliesByThePlaneOfAlpha) {
  YUV f = flat("yuva444p10le", 2, 1, true, 1023, 512, 512);
  const std::uint16_t alpha[] = {0, 1023 / 2 + 1};  // 512 of 1023
  std::memcpy(f.Raw.data() + f.Form.off[3], alpha, sizeof alpha);
  text::Pic pic = text::NewPic(2, 1);
  ToPic(f, pic);
  EXPECT_EQ(pic.P[3], 0);
  EXPECT_EQ(pic.P[0], 0);
  EXPECT_NEAR(pic.P[7], 512 / 1023.0f, 1e-6);
  EXPECT_NEAR(pic.P[4], 512 / 1023.0f, 1e-6);  // white times alpha
}

}  // namespace
}  // namespace tulvo::gpu
