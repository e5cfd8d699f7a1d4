// Six titles drawn at 480 × 270 against the committed pictures of them.
// `make golden` draws them again into the source tree (TULVO_GOLDEN_WRITE
// set); every other run compares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "internal/text/png.h"
#include "internal/text/title_frame.h"
#include "internal/text/title_golden_test.h"

namespace tulvo::text {
namespace {

TEST(TitleGolden, EachTitleDrawsItsCommittedPicture) {
  const bool write = std::getenv("TULVO_GOLDEN_WRITE") != nullptr;
  const std::vector<testing::GoldenTitle> goldens = testing::GoldenTitles();
  ASSERT_EQ(goldens.size(), 6u);
  for (const testing::GoldenTitle& g : goldens) {
    SCOPED_TRACE(g.name);
    auto pic = TitleFrame(g.title, g.frame, g.frames, testing::goldenW, testing::goldenH, 25);
    ASSERT_TRUE(pic) << pic.error().message();
    auto png = PicPNG(*pic);
    ASSERT_TRUE(png) << png.error().message();
    if (write) {
      std::ofstream(testing::GoldenPath(g.name), std::ios::binary) << *png;
      continue;
    }
    // Quantised as the file is, then compared premultiplied.
    auto drawn = testing::ReadPNG(*png);
    auto want = testing::ReadPNG(testing::Slurp(testing::GoldenPath(g.name)));
    ASSERT_EQ(want.size(), drawn.size()) << "no picture at " << testing::GoldenPath(g.name);
    const testing::PixelDiff d = testing::Compare(want, drawn);
    EXPECT_GE(d.within2, 0.995) << "share of pixels within 2/255";
    EXPECT_LE(d.most, 24) << "largest difference in 1/255";
  }
}

// The comparison itself: a picture missing a corner of letters fails it.
TEST(TitleGolden, ACutCornerFailsTheComparison) {
  const testing::GoldenTitle g = testing::GoldenTitles().front();
  auto pic = TitleFrame(g.title, g.frame, g.frames, testing::goldenW, testing::goldenH, 25);
  ASSERT_TRUE(pic);
  auto whole = testing::ReadPNG(*PicPNG(*pic));
  std::vector<uint8_t> cut = whole;
  for (int y = 0; y < testing::goldenH / 2; y++)
    for (int x = 0; x < testing::goldenW / 2; x++)
      for (int c = 0; c < 4; c++) cut[(size_t(y) * testing::goldenW + x) * 4 + c] = 0;
  EXPECT_EQ(testing::Compare(whole, whole).most, 0);
  const testing::PixelDiff d = testing::Compare(whole, cut);
  EXPECT_TRUE(d.within2 < 0.995 || d.most > 24);
}

}  // namespace
}  // namespace tulvo::text
