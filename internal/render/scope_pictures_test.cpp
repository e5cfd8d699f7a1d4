/*
 * Checks the level statistics and the four scope pictures. The picture tests fill a few counts,
 * encode them, read the PNG back through libpng and compare single pixels with values worked out
 * by hand. The expected numbers depend on truncation to int, so a change from truncating to
 * rounding in the drawing code shows up here.
 */
#include "internal/render/scope_pictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace tulvo::render {
namespace {

// A decoded PNG: straight RGBA rows from the top.
struct Png {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  std::array<int, 4> at(int x, int y) const {
    // Does no range check, so x and y must lie inside the decoded picture.
    const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

Png decode(const errs::Result<std::string>& bytes) {
  Png out;
  if (!bytes) {
    // ADD_FAILURE records the failure but doesn't stop the test; the empty picture returned then
    // fails the size assertions in the tests that make them, before a pixel is read.
    ADD_FAILURE() << bytes.error().message();
    return out;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return out;
  }
  // Must be set between the two libpng calls: it selects the 8-bit RGBA the pixels are converted
  // to, and PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGBA;
  out.w = int(image.width);
  out.h = int(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    ADD_FAILURE() << "the PNG does not decode: " << image.message;
  return out;
}

using Px = std::array<int, 4>;

// In the last case n is 1000 and a percent is 10 pixels. From below, bin 16 holds 10 at once; from
// above, bins 1007 and 1006 hold 5 each, so hi stops at 1006 while only bin 1007 counts as
// clipped, 5 / 1000.
TEST(StatsOf, LevelsAndSharesFollowTheHistogram) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, uint32_t>> bins;  // of 1024
    // The mean, min and max here are not compared; the loop checks them against the fixed
    // arguments it passes.
    ChannelStats want;
  };
  const double mid = 512.0 / 1023;
  for (const Case& c : std::vector<Case>{
           {"all mid-grey", {{512, 1000}}, {.lo = mid, .hi = mid, .crushed = 0, .clipped = 0}},
           // Under 100 pixels q is 0, so the first bin from each end reaches it.
           {"too few for a percent", {{300, 50}}, {.lo = 0, .hi = 1}},
           {"3 % crushed", {{0, 30}, {600, 970}}, {.lo = 0, .hi = 600.0 / 1023, .crushed = 0.03}},
           // Bin 16 is the last of the lowest 17, bin 1007 the first of the top 17.
           {"the edges of the 1/64 ends",
            {{16, 10}, {17, 980}, {1006, 5}, {1007, 5}},
            {.lo = 16.0 / 1023, .hi = 1006.0 / 1023, .crushed = 0.01, .clipped = 0.005}},
       }) {
    std::vector<uint32_t> hist(1024, 0);
    uint64_t n = 0;
    for (auto [bin, count] : c.bins) hist[bin] += count, n += count;
    // The sum, least and greatest have no relation to the bins, which shows that StatsOf takes
    // them from its arguments and not from the histogram.
    ChannelStats got = StatsOf(hist, n, 0.4 * double(n), 0.1, 0.9);
    EXPECT_DOUBLE_EQ(got.lo, c.want.lo) << c.name;
    EXPECT_DOUBLE_EQ(got.hi, c.want.hi) << c.name;
    EXPECT_DOUBLE_EQ(got.crushed, c.want.crushed) << c.name;
    EXPECT_DOUBLE_EQ(got.clipped, c.want.clipped) << c.name;
    EXPECT_DOUBLE_EQ(got.mean, 0.4) << c.name;
    EXPECT_EQ(got.min, 0.1) << c.name;
    EXPECT_EQ(got.max, 0.9) << c.name;
  }
}

TEST(StatsOf, ItsJSONKeepsTheFieldOrder) {
  // These values are exact in binary, so their JSON text is short and has no rounding tail.
  ChannelStats s{
      .lo = 0.25, .hi = 0.75, .mean = 0.5, .min = 0, .max = 1, .crushed = 0.125, .clipped = 0};
  EXPECT_EQ(jsonform::toJSON(s),
            R"({"lo":0.25,"hi":0.75,"mean":0.5,"min":0,"max":1,"crushed":0.125,"clipped":0})");
}

// 512 × 256 counts, all zero.
std::vector<uint32_t> counts() { return std::vector<uint32_t>(512 * 256, 0); }

TEST(WaveImage, CountsBecomeBrightnessOnBlackUnderTheLevelLines) {
  auto r = counts(), g = counts(), b = counts();
  // 4050 is 2073600 / 512, the share of a full frame's pixels that feeds one column.
  r[10 + 512 * 20] = 4050;  // sqrt(12) × 255, capped
  g[10 + 512 * 20] = 1;     // sqrt(12 / 4050) × 255 = 13.9
  b[300 + 512 * 100] = 1;
  Png p = decode(WaveImage(512, 256, r, g, b));
  ASSERT_EQ(p.w, 512);
  ASSERT_EQ(p.h, 256);
  EXPECT_EQ(p.at(10, 20), (Px{255, 13, 0, 255}));
  EXPECT_EQ(p.at(300, 100), (Px{0, 0, 13, 255}));
  EXPECT_EQ(p.at(5, 5), (Px{0, 0, 0, 255}));
  // The lines at levels 1, 0.75, 0.5, 0.25 and 0: rows 0, 63, 127, 191, 255.
  for (int y : {0, 63, 127, 191, 255}) EXPECT_EQ(p.at(200, y), (Px{60, 60, 60, 255})) << y;
  // The row right under a level line stays black, so the lines are one row thick.
  EXPECT_EQ(p.at(200, 64), (Px{0, 0, 0, 255}));
  EXPECT_FALSE(WaveImage(0, 256, r, g, b));
}

TEST(ParadeImage, EachChannelKeepsItsOwnThirdOnATransparentPicture) {
  auto r = counts(), g = counts(), b = counts();
  // The same cell is filled in all three channels, so the traces differ only by their offsets: 0,
  // 512 / 3 = 170 and 1024 / 3 = 341, which puts column 90 at 30, 200 and 371.
  for (auto* c : {&r, &g, &b}) (*c)[90 + 512 * 40] = 4050;
  Png p = decode(ParadeImage(512, 256, r, g, b));
  ASSERT_EQ(p.w, 512);
  ASSERT_EQ(p.h, 256);
  // Column 90 lands at 30 and then 170 (green) and 340 (blue) further on.
  EXPECT_EQ(p.at(30, 40), (Px{255, 0, 0, 255}));
  EXPECT_EQ(p.at(30 + 170, 40), (Px{0, 255, 0, 255}));
  EXPECT_EQ(p.at(30 + 341, 40), (Px{0, 0, 255, 255}));
  EXPECT_EQ(p.at(31, 40)[3], 0) << "nothing counted there";
  // A level line is opaque even where the parade has no counts.
  EXPECT_EQ(p.at(400, 127), (Px{60, 60, 60, 255}));
}

TEST(VecImage, AGreyFrameShowsOnlyTheCircleTheAxesAndTheTargets) {
  std::vector<uint32_t> v(256 * 256, 0);
  // (128, 128) is where VecPointOf puts a colour without chroma.
  v[128 * 256 + 128] = 100000;
  Png p = decode(VecImage(v));
  ASSERT_EQ(p.w, 256);
  ASSERT_EQ(p.h, 256);
  EXPECT_EQ(p.at(128, 128), (Px{50, 50, 50, 255})) << "the axes are drawn over the count";
  EXPECT_EQ(p.at(255, 128), (Px{50, 50, 50, 255}));
  EXPECT_EQ(p.at(128, 1), (Px{50, 50, 50, 255}));
  // cos 45° · 127 is 89.8, truncated to 89, and 128 more gives 217.
  EXPECT_EQ(p.at(217, 217), (Px{70, 70, 70, 255})) << "the circle at 45°";
  EXPECT_EQ(p.at(20, 20), (Px{0, 0, 0, 255}));
  // Red at 75 %: Y = 0.15945, Cb = -0.08593, Cr = 0.37500, so (106, 32).
  VecPoint red = VecPointOf((0 - 0.15945) / 1.8556, (0.75 - 0.15945) / 1.5748);
  EXPECT_EQ(red.x, 106);
  EXPECT_EQ(red.y, 32);
  // The target is a square outline 3 pixels from its centre, so columns 103 and 109 and rows 29
  // and 35 are painted.
  EXPECT_EQ(p.at(red.x - 3, red.y), (Px{255, 0, 0, 255}));
  EXPECT_EQ(p.at(red.x + 1, red.y + 3), (Px{255, 0, 0, 255}));
  EXPECT_EQ(p.at(red.x, red.y), (Px{0, 0, 0, 255})) << "only the square's outline";
}

TEST(VecImage, AColourLandsWhereItsChromaPoints) {
  // Pure red: Y = 0.2126, Cb = -0.11457, Cr = 0.5.
  VecPoint red = VecPointOf((0 - 0.2126) / 1.8556, (1 - 0.2126) / 1.5748);
  EXPECT_EQ(red.x, 98);
  EXPECT_EQ(red.y, 1);
}

TEST(HistImage, BarsFollowTheTallestMidBinAndChannelsMix) {
  // The "luma" entry would raise the top to 1 and halve the scale if it were read, so the bar
  // heights also prove that it is ignored.
  std::map<std::string, std::vector<double>> h{{"r", std::vector<double>(256, 0)},
                                               {"g", std::vector<double>(256, 0)},
                                               {"b", std::vector<double>(256, 0)},
                                               {"luma", std::vector<double>(256, 1)}};
  h["r"][100] = 0.5;
  h["g"][100] = 0.5;
  h["b"][50] = 0.125;  // a quarter of the top: sqrt is half of 199 rows
  h["r"][255] = 0.9;   // the end bins do not set the scale
  Png p = decode(HistImage(h));
  ASSERT_EQ(p.w, 512);
  ASSERT_EQ(p.h, 200);
  EXPECT_EQ(p.at(200, 0), (Px{230, 230, 0, 255})) << "red and green give yellow";
  // Blue has nothing in bin 100, yet its bar of height 0 still paints the bottom row, which makes
  // the pixel grey.
  EXPECT_EQ(p.at(201, 199), (Px{230, 230, 230, 255}));
  // Bin 50 covers columns 100 and 101, and sqrt(0.25) · 199 = 99.5 is cut to 99, so the bar's top
  // row is 100.
  EXPECT_EQ(p.at(100, 199 - 99), (Px{0, 0, 230, 255}));
  EXPECT_EQ(p.at(100, 199 - 100), (Px{0, 0, 0, 255}));
  EXPECT_EQ(p.at(511, 0), (Px{230, 0, 0, 255})) << "capped at full height";
  EXPECT_EQ(p.at(300, 150), (Px{0, 0, 0, 255}));
}

TEST(HistImage, AllPixelsInBinZeroDrawAFullBarThere) {
  std::map<std::string, std::vector<double>> h;
  for (const char* k : {"r", "g", "b"}) {
    h[k] = std::vector<double>(256, 0);
    h[k][0] = 1;
  }
  // No bin from 2 to 253 has a value, so the scale falls back to 1 and a share of 1 fills the
  // height.
  Png p = decode(HistImage(h));
  EXPECT_EQ(p.at(0, 0), (Px{230, 230, 230, 255}));
  EXPECT_EQ(p.at(1, 0), (Px{230, 230, 230, 255}));
  // Column 2 belongs to bin 1, which is empty.
  EXPECT_EQ(p.at(2, 0), (Px{0, 0, 0, 255}));
}

}  // namespace
}  // namespace tulvo::render
