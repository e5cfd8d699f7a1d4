#include "internal/ops/key_colour.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace tulvo::ops {
namespace {

using RGB = std::array<uint8_t, 3>;

// A w × h frame of the centre colour with a border of band pixels in the
// edge colour.
std::string framed(int w, int h, int band, RGB edge, RGB centre) {
  std::string px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool onEdge = y < band || y >= h - band || x < band || x >= w - band;
      const RGB& c = onEdge ? edge : centre;
      px.append(reinterpret_cast<const char*>(c.data()), 3);
    }
  return px;
}

TEST(KeyColour, NamesTheCommonestSaturatedEdgeColour) {
  struct Case {
    const char* name;
    int w, h, band;
    RGB edge, centre;
    std::string colour;
    double share;
  };
  const Case cases[] = {
      {"a grey border names nothing", 160, 90, 9, {128, 128, 128}, {0, 255, 0}, "", 0},
      {"too dark to be saturated", 160, 90, 9, {39, 0, 0}, {0, 255, 0}, "", 0},
      {"too little spread", 160, 90, 9, {200, 171, 171}, {0, 255, 0}, "", 0},
      {"a green screen", 160, 90, 9, {0, 255, 0}, {200, 50, 50}, "#00ff00", 1},
      {"at the saturation floor", 160, 90, 9, {40, 10, 10}, {0, 0, 0}, "#280a0a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenColour got = KeyColour(framed(c.w, c.h, c.band, c.edge, c.centre), c.w, c.h);
    EXPECT_EQ(got.colour, c.colour);
    EXPECT_DOUBLE_EQ(got.share, c.share);
  }
}

TEST(KeyColour, AShortFramesBandIsTwoPixelsAndTheShareCountsAllOfIt) {
  // 20 × 10: h / 10 is 1, but the band is 2, so 200 − 16·6 = 104 pixels.
  // The centre is green, and only the outer ring of 56 pixels is blue; the
  // inner ring is grey.
  const int w = 20, h = 10;
  std::string px = framed(w, h, 2, {128, 128, 128}, {0, 255, 0});
  std::string outer = framed(w, h, 1, {0, 0, 255}, {0, 0, 0});
  for (int i = 0; i < w * h; ++i) {
    const int x = i % w, y = i / w;
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) px.replace(i * 3, 3, outer, i * 3, 3);
  }
  ScreenColour got = KeyColour(px, w, h);
  EXPECT_EQ(got.colour, "#0000ff");
  EXPECT_DOUBLE_EQ(got.share, 56.0 / 104.0);
}

TEST(KeyColour, TheColourIsTheMeanOfItsBin) {
  // Greens 240 and 250 share a bin: 20 pixels of 250 on the top row and
  // 124 of 240 make a whole-number mean of 241.
  const int w = 20, h = 20;
  std::string px = framed(w, h, 2, {0, 240, 0}, {0, 0, 0});
  for (int x = 0; x < w; ++x) px[x * 3 + 1] = char(250);
  ScreenColour got = KeyColour(px, w, h);
  EXPECT_EQ(got.colour, "#00f100");
  EXPECT_DOUBLE_EQ(got.share, 1);
}

}  // namespace
}  // namespace tulvo::ops
