// Drawn frames as pictures, their dither, and how missing frames are split
// over the renderer's workers.
#include <gtest/gtest.h>

#include <cmath>

#include "internal/server/motiondraw/motion_pics.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/safefile/write.h"
#include "internal/testdir/testdir.h"
#include "internal/text/png.h"

namespace tulvo::motiondraw {
namespace {

// The first pixel is half clear, so its red must come out as 128/255 and not 1. The second is
// opaque and keeps its colour; P[6] is its blue. A missing file and one that is no PNG must both
// give an error.
TEST(MotionPicOf, ColourComesPremultipliedByItsAlpha) {
  testdir::TempDir tmp{"motion-pic"};
  const uint8_t px[] = {255, 0, 0, 128, 10, 20, 30, 255};
  auto png = text::RGBA8PNG(px, 2, 1);
  ASSERT_TRUE(png);
  const std::string file = tmp / "f.png";
  ASSERT_TRUE(safefile::Write(file, *png, 0644));
  auto pic = MotionPicOf(file);
  ASSERT_TRUE(pic) << pic.error().message();
  ASSERT_EQ(pic->W, 2);
  ASSERT_EQ(pic->H, 1);
  const float a = 128.0f / 255;
  EXPECT_FLOAT_EQ(pic->P[0], a);
  EXPECT_FLOAT_EQ(pic->P[1], 0);
  EXPECT_FLOAT_EQ(pic->P[3], a);
  EXPECT_FLOAT_EQ(pic->P[6], 30.0f / 255);
  EXPECT_FALSE(MotionPicOf(tmp / "none.png"));
  ASSERT_TRUE(safefile::Write(tmp / "bad.png", "not a png", 0644));
  EXPECT_FALSE(MotionPicOf(tmp / "bad.png"));
}

TEST(DitherPic, NoiseDependsOnPlaceAndFrameAndSparesTheClear) {
  auto grey = [] {
    text::Pic p = text::NewPic(3, 1);
    for (int i = 0; i < 2; i++) p.P[i * 4] = p.P[i * 4 + 1] = p.P[i * 4 + 2] = 0.5f, p.P[i * 4 + 3] = 1;
    p.P[8] = 0.2f;  // a clear pixel keeps whatever it holds
    return p;
  };
  struct Case {
    int64_t frame;
    // Pixel 0 of frame 0 hashes to 0, so both halves are equal and the noise is exactly 0. The
    // other offsets are not zero, which shows that both place and frame count.
    double d0, d1;
  } cases[] = {{0, 0, -0.000745}, {1, 0.001422, 0.002080}};
  for (const Case& c : cases) {
    text::Pic p = grey();
    DitherPic(p, c.frame);
    EXPECT_NEAR(p.P[0] - 0.5, c.d0, 2e-6) << c.frame;
    EXPECT_NEAR(p.P[4] - 0.5, c.d1, 2e-6) << c.frame;
    EXPECT_EQ(p.P[3], 1);
    EXPECT_EQ(p.P[8], 0.2f);
    text::Pic again = grey();
    DitherPic(again, c.frame);
    EXPECT_EQ(again.P, p.P) << "the same frame dithers the same";
  }
  // Opaque black is where negative noise would push a channel below zero without the floor in
  // DitherPic.
  text::Pic black = text::NewPic(64, 64);
  for (std::size_t i = 3; i < black.P.size(); i += 4) black.P[i] = 1;
  DitherPic(black, 7);
  for (float v : black.P) EXPECT_GE(v, 0);
}

// Ranges are half-open and run from the first missing frame to one past the last, whatever lies
// between. For {5, 94} the span is 90 frames; a quarter rounded up is 23, so the cuts fall at 28,
// 51 and 74 and the last range has 21. Ten frames stay in one range even with four workers.
TEST(DrawRanges, TheMissingSpanIsSplitEvenly) {
  auto run = [](int64_t from, int64_t to) {
    std::vector<int64_t> v;
    for (int64_t f = from; f < to; f++) v.push_back(f);
    return v;
  };
  using R = std::vector<std::pair<int64_t, int64_t>>;
  struct Case {
    std::vector<int64_t> missing;
    int workers;
    R want;
  } cases[] = {
      {run(10, 20), 4, {{10, 20}}},
      {run(0, 100), 4, {{0, 25}, {25, 50}, {50, 75}, {75, 100}}},
      {run(0, 30), 4, {{0, 8}, {8, 16}, {16, 24}, {24, 30}}},
      {{5, 94}, 4, {{5, 28}, {28, 51}, {51, 74}, {74, 95}}},
      {{}, 4, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(drawRanges(c.missing, c.workers), c.want);
}

}  // namespace
}  // namespace tulvo::motiondraw
