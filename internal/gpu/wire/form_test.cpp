/*
 * Checks the plane layout FormOf computes from a pixel format name and a frame size, the kr and kb
 * pair it picks from a matrix name, and how a Form then reads samples out of raw bytes. The layout
 * tests compare offsets, strides and sizes with values worked out by hand. The last test fills
 * small buffers at the offsets a Form gives and reads them back through sample and chroma.
 */
#include "internal/gpu/wire/form.h"

#include <gtest/gtest.h>

#include <vector>

namespace tulvo::gpu {
namespace {

using Planes = std::array<std::uint32_t, 4>;

TEST(FormOf, LaysOutThePlanes) {
  // The luma sample count, 2073600. For p010le a sample takes two bytes, so the paired chroma
  // plane starts at 2n and, with half the rows, adds n more, for 3n in all.
  constexpr std::uint32_t n = 1920 * 1080;
  struct Case {
    const char* pix;
    std::uint32_t w, h;
    Planes off, stride;
    std::uint64_t size;
  } cases[] = {
      {"yuv420p", 1920, 1080, {0, n, n + n / 4, 0}, {1920, 960, 960, 0}, n * 3 / 2},
      {"nv12", 1920, 1080, {0, n, 0, 0}, {1920, 1920, 0, 0}, n * 3 / 2},
      {"p010le", 1920, 1080, {0, 2 * n, 0, 0}, {3840, 3840, 0, 0}, 3 * std::uint64_t{n}},
      {"yuv422p10le", 1920, 1080, {0, 2 * n, 3 * n, 0}, {3840, 1920, 1920, 0}, 4 * std::uint64_t{n}},
      {"yuva444p10le", 1920, 1080, {0, 2 * n, 4 * n, 6 * n}, {3840, 3840, 3840, 3840}, 8 * std::uint64_t{n}},
      // Odd sides round the chroma planes up.
      {"yuv420p", 1921, 1081, {0, 1921 * 1081, 1921 * 1081 + 961 * 541, 0}, {1921, 961, 961, 0},
       1921 * 1081 + 2 * 961 * 541},
  };
  for (const auto& c : cases) {
    auto [f, known] = FormOf(c.pix, c.w, c.h, "", false);
    ASSERT_TRUE(known) << c.pix;
    EXPECT_EQ(f.off, c.off) << c.pix;
    EXPECT_EQ(f.stride, c.stride) << c.pix;
    EXPECT_EQ(f.size, c.size) << c.pix;
  }
  auto p010 = FormOf("p010le", 2, 2, "", false).first;
  EXPECT_TRUE(p010.high && p010.semi);
  EXPECT_EQ(p010.depth, 10u);
}

TEST(FormOf, KnowsOnlyItsFormatsAndMatrices) {
  for (const char* pix : {"yuv420p12le", "yuvj420p", "rgb24", ""}) {
    auto [f, known] = FormOf(pix, 4, 2, "bt601", true);
    EXPECT_FALSE(known) << pix;
    // An unknown name still gets its size, range flag and matrix; comparing whole values shows
    // that the plane fields stay at their defaults.
    EXPECT_EQ(f, (Form{.W = 4, .H = 2, .full = true, .kr = 0.299, .kb = 0.114})) << pix;
  }
  struct Case {
    const char* matrix;
    double kr, kb;
  } cases[] = {
      {"smpte170m", 0.299, 0.114}, {"bt470bg", 0.299, 0.114}, {"bt2020nc", 0.2627, 0.0593},
      {"2020", 0.2627, 0.0593},    {"bt709", 0.2126, 0.0722}, {"", 0.2126, 0.0722},
      {"BT601", 0.2126, 0.0722},
  };
  // The last case shows that matching minds the case of letters: "BT601" gets the same pair as an
  // empty name.
  for (const auto& c : cases) {
    auto f = FormOf("yuv444p", 2, 2, c.matrix, false).first;
    EXPECT_EQ(f.kr, c.kr) << c.matrix;
    EXPECT_EQ(f.kb, c.kb) << c.matrix;
  }
}

TEST(Form, ReadsSamplesAndInterpolatesChroma) {
  // 4 × 4 yuv420p: chroma planes 2 × 2; Cb rows hold 0,100 and 40,140.
  auto f = FormOf("yuv420p", 4, 4, "", false).first;
  std::vector<std::uint8_t> raw(f.size, 0);
  // Byte 5 is row 1 × stride 4 + column 1.
  raw[5] = 77;  // Y at (1, 1)
  const std::uint8_t cb[] = {0, 100, 40, 140}, cr[] = {200, 200, 200, 200};
  std::copy(std::begin(cb), std::end(cb), raw.begin() + f.off[1]);
  std::copy(std::begin(cr), std::end(cr), raw.begin() + f.off[2]);
  EXPECT_EQ(f.sample(raw, 0, 1, 1, 0), 77);
  EXPECT_EQ(f.sample(raw, 1, 1, 0, 1), 200);  // component 1 reads the Cr plane
  // Row 0 takes chroma row 0 alone; row 1 mixes rows 0 and 1 as 0.75, 0.25;
  // column 1 lies halfway between chroma columns 0 and 1.
  EXPECT_FLOAT_EQ(f.chroma(raw, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(f.chroma(raw, 1, 0, 0), 50);
  // Column 0 of Cb holds 0 above 40, so row 1 gives 0.75 × 0 + 0.25 × 40 = 10.
  EXPECT_FLOAT_EQ(f.chroma(raw, 0, 1, 0), 10);
  EXPECT_FLOAT_EQ(f.chroma(raw, 3, 3, 0), 140);  // clamped at the far edges

  // p010le: 16-bit little-endian values in the high bits, Cb and Cr paired.
  auto p = FormOf("p010le", 2, 2, "", false).first;
  std::vector<std::uint8_t> hi(p.size, 0);
  hi[0] = 0xC0, hi[1] = 0xFF;  // 1023 << 6
  // Luma takes 2 × 2 × 2 = 8 bytes, then Cb takes bytes 8 and 9, so Cr lies in bytes 10 and 11.
  hi[p.off[1] + 2] = 0x00, hi[p.off[1] + 3] = 0x80;  // Cr 512 << 6
  EXPECT_EQ(p.sample(hi, 0, 0, 0, 0), 1023);
  EXPECT_EQ(p.sample(hi, 1, 0, 0, 1), 512);
}

}  // namespace
}  // namespace tulvo::gpu
