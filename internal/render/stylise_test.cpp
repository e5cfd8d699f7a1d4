#include "internal/render/stylise.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tulvo::render {
namespace {

float* at(std::vector<float>& pic, int w, int x, int y) { return &pic[size_t(y * w + x) * 4]; }

TEST(RGBSplit, RedAndBlueMove38PixelsOnA1920WidePicture) {
  const int w = 1920;
  std::vector<float> pic(size_t(w) * 4, 0);
  for (int x : {10, 1000}) std::fill_n(at(pic, w, x, 0), 4, 1.0f);
  engine::Effect e;
  rgbSplit(pic.data(), w, 1, e, 1);
  // The white pixel's green stays; its red lands 38 to the right, its blue
  // 38 to the left, each pixel's alpha the largest of the three it reads.
  EXPECT_EQ(at(pic, w, 1000, 0)[1], 1);
  EXPECT_EQ(at(pic, w, 1000, 0)[0], 0);
  EXPECT_EQ(at(pic, w, 1038, 0)[0], 1);
  EXPECT_EQ(at(pic, w, 1038, 0)[3], 1);
  EXPECT_EQ(at(pic, w, 962, 0)[2], 1);
  EXPECT_EQ(at(pic, w, 1037, 0)[0], 0);
  EXPECT_EQ(at(pic, w, 1039, 0)[0], 0);
  // Near the left edge the red comes from outside the picture.
  EXPECT_EQ(at(pic, w, 10, 0)[0], 0);
  EXPECT_EQ(at(pic, w, 10, 0)[1], 1);

  // An amount past any picture's width parts red and blue off it.
  std::vector<float> far(size_t(8) * 4, 1.0f);
  rgbSplit(far.data(), 8, 1, e, 1e30);
  for (int x = 0; x < 8; x++)
    EXPECT_EQ((std::array<float, 4>{at(far, 8, x, 0)[0], at(far, 8, x, 0)[1], at(far, 8, x, 0)[2],
                                    at(far, 8, x, 0)[3]}),
              (std::array<float, 4>{0, 1, 0, 1}))
        << x;

  // At 90° the parting runs down the picture.
  const int h = 100;
  std::vector<float> tall(size_t(4 * h) * 4, 0);
  std::fill_n(at(tall, 4, 1, 50), 4, 1.0f);
  e.angle = 90;
  rgbSplit(tall.data(), 4, h, e, 25);  // 25 × 2 % of 4 pixels: 2
  EXPECT_EQ(at(tall, 4, 1, 52)[0], 1);
  EXPECT_EQ(at(tall, 4, 1, 48)[2], 1);
  EXPECT_EQ(at(tall, 4, 3, 50)[0], 0);
}

TEST(Edges, StepByOnePixelIn720Rows) {
  // Black above white: the outline is the white rows within one step of
  // the edge, and a 2160-high picture steps 3 pixels.
  const int w = 4, h = 2160, edge = 1080;
  std::vector<float> pic(size_t(w * h) * 4, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float* px = at(pic, w, x, y);
      px[0] = px[1] = px[2] = y >= edge ? 1.0f : 0.0f;
      px[3] = 1;
    }
  engine::Effect e;
  edgesOf(pic.data(), w, h, e, 1);
  for (int y : {edge, edge + 2}) EXPECT_EQ(at(pic, w, 1, y)[0], 1) << y;
  for (int y : {edge - 1, edge + 3, 2000}) EXPECT_EQ(at(pic, w, 1, y)[0], 0) << y;
  EXPECT_EQ(at(pic, w, 1, 2000)[3], 1);

  // Tinted, the dark side of the edge glows in the tint too.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float* px = at(pic, w, x, y);
      px[0] = px[1] = px[2] = y >= edge ? 1.0f : 0.0f;
    }
  e.color = "#ff0000";
  edgesOf(pic.data(), w, h, e, 1);
  const float* dark = at(pic, w, 1, edge - 3);
  EXPECT_EQ(dark[0], 1);
  EXPECT_EQ(dark[1], 0);
  EXPECT_EQ(at(pic, w, 1, edge - 4)[0], 0);
}

// The share of pixels darker than the mid-point between a full dot and the
// paper of a uniform opaque grey g.
double inked(float g, double size) {
  const int w = 200, h = 200;
  std::vector<float> pic(size_t(w * h) * 4, g);
  for (size_t i = 3; i < pic.size(); i += 4) pic[i] = 1;
  engine::Effect e;
  e.size = size;
  halftone(pic.data(), w, h, e, 1);
  const float mid = (0.4f * g + std::min(1.08f * g, 1.0f)) / 2;
  int n = 0;
  for (size_t i = 0; i < pic.size(); i += 4) {
    EXPECT_EQ(pic[i + 3], 1);
    n += pic[i] < mid;
  }
  return double(n) / (w * h);
}

TEST(Halftone, DotsGrowWithDarkness) {
  // Cells of 20 pixels: white keeps only specks at the cells' centres; a
  // mid-grey's dots (radius 0.675 × √0.5 of a cell, and a rim) cover about
  // π × 0.49² of it.
  const double white = inked(1, 0.1);
  EXPECT_GT(white, 0);
  EXPECT_LT(white, 0.01);
  EXPECT_NEAR(inked(0.5f, 0.1), 0.75, 0.04);
  EXPECT_GT(inked(0.1f, 0.1), 0.97);
}

TEST(Vignette, CentreKeptCornersDarkened) {
  const int w = 200, h = 100;
  for (double amount : {1.0, 2.0}) {
    std::vector<float> pic(size_t(w * h) * 4, 1);
    engine::Effect e;
    vignette(pic.data(), w, h, e, amount);
    EXPECT_EQ(at(pic, w, w / 2, h / 2)[0], 1);
    EXPECT_EQ(at(pic, w, w * 3 / 8, h / 2)[0], 1) << "within 30 % of the way to a corner";
    EXPECT_EQ(at(pic, w, 0, 0)[3], 1);
    if (amount == 1)
      EXPECT_NEAR(at(pic, w, 0, 0)[0], 0, 1e-3);
    else
      EXPECT_LT(at(pic, w, w - 1, h - 1)[0], -0.9f) << "amounts above 1 drive it below black";
  }
}

}  // namespace
}  // namespace tulvo::render
