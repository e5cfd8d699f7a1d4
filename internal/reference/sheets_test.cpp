#include "internal/reference/pictures.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "internal/testdir/jpeg.h"
#include "internal/testdir/testdir.h"

namespace tulvo::reference {
namespace {

Rgba solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Rgba p{w, h, {}};
  for (int i = 0; i < w * h; ++i) p.P.insert(p.P.end(), {r, g, b, 255});
  return p;
}

// Whether the pixel is within JPEG's loss of the colour.
bool near(const testdir::Decoded& d, int x, int y, int r, int g, int b) {
  const unsigned char* p = d.at(x, y);
  return std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
}

TEST(SheetOf, LaysThePicturesSideBySide) {
  // The second is larger: only the first's 32 × 24 of it is used.
  const testdir::Decoded d = testdir::DecodeJPEG(
      sheetOf({solid(32, 24, 255, 0, 0), solid(48, 40, 0, 0, 255), solid(32, 24, 0, 255, 0)}, 8));
  ASSERT_EQ(d.w, 3 * 32 + 2 * 8);
  ASSERT_EQ(d.h, 24);
  EXPECT_TRUE(near(d, 16, 12, 255, 0, 0));
  EXPECT_TRUE(near(d, 36, 12, 16, 16, 16));
  EXPECT_TRUE(near(d, 56, 12, 0, 0, 255));
  EXPECT_TRUE(near(d, 96, 12, 0, 255, 0));
  EXPECT_EQ(sheetOf({}, 4), "");
}

TEST(WriteSheet, WritesTheSheetOrSaysWhyNot) {
  testdir::TempDir dir;
  const std::string path = dir / "sheet.jpg";
  ASSERT_TRUE(writeSheet(path, {solid(16, 8, 0, 0, 0), solid(16, 8, 255, 255, 255)}));
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(testdir::DecodeJPEG(bytes.str()).w, 16 * 2 + 4);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  EXPECT_FALSE(writeSheet(dir / "other.jpg", {}));
  EXPECT_FALSE(writeSheet(dir / "no/folder/sheet.jpg", {solid(4, 4, 0, 0, 0)}));
}

TEST(Overview, PutsEachShotInACell) {
  // Each shot's middle picture has its own colour; shot 5 has none.
  std::map<int64_t, std::vector<Rgba>> pictures;
  auto colour = [](int64_t k) { return std::array<int, 3>{int(k * 20), 40 + int(k * 15), 128}; };
  for (int64_t k = 0; k < 12; ++k) {
    if (k == 5) continue;
    const auto c = colour(k);
    const Rgba middle = solid(320, 180, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
    pictures[k] = {solid(320, 180, 0, 0, 0), middle, solid(320, 180, 0, 0, 0)};
  }
  // Shot 1's picture is white on its right half: the cell shrinks it whole.
  Rgba& split = pictures[1][1];
  for (int y = 0; y < 180; ++y) std::fill_n(&split.P[(size_t(y) * 320 + 160) * 4], 160 * 4, 255);
  const testdir::Decoded d = testdir::DecodeJPEG(overview(pictures, 12));
  // 8 across, 2 down, thumbnails 200 × 112.
  ASSERT_EQ(d.w, 8 * 204 - 4);
  ASSERT_EQ(d.h, 2 * 116 - 4);
  for (int64_t k = 0; k < 16; ++k) {
    const int x = 204 * int(k % 8) + 50, y = 116 * int(k / 8) + 56;
    const auto c = colour(k);
    if (k < 12 && k != 5)
      EXPECT_TRUE(near(d, x, y, c[0], c[1], c[2])) << "shot " << k;
    else
      EXPECT_TRUE(near(d, x, y, 16, 16, 16)) << "cell " << k;
  }
  EXPECT_TRUE(near(d, 204 + 150, 56, 255, 255, 255));
  // The tick at the top left of a cell, over a picture with no red.
  EXPECT_GT(d.at(2, 0)[0], 150);

  EXPECT_EQ(overview(pictures, 0), "");
  EXPECT_EQ(overview({{0, {}}, {1, {}}}, 2), "");
  // Beyond 96 shots the grid stops at 12 rows.
  EXPECT_EQ(testdir::DecodeJPEG(overview(pictures, 200)).h, 12 * 116 - 4);
}

}  // namespace
}  // namespace tulvo::reference
