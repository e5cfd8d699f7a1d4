#include "shell/app/badge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tulvo::shell {
namespace {

constexpr uint8_t kInk[3] = {0x12, 0x11, 0x0d};
constexpr uint8_t kPaper[3] = {0xf4, 0xf1, 0xe9};

// The text as it should stand in its box, '#' for ink, drawn by hand from
// the font's cells at the badge's scale.
std::vector<std::string> art(const std::vector<std::string>& cells, int g) {
  std::vector<std::string> out;
  for (const auto& row : cells) {
    std::string line;
    for (char c : row) line += std::string(static_cast<size_t>(g), c);
    for (int i = 0; i < g; ++i) out.push_back(line);
  }
  return out;
}

// The whole picture expected for a text box at (x0, y0): the disc's
// coverage, its outline ring and the art inside it.
std::vector<uint8_t> expected(const std::vector<std::string>& box, int x0, int y0) {
  std::vector<uint8_t> out(4096, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
      double coverage = std::min(1.0, std::max(0.0, 16.5 - d));
      if (coverage == 0) continue;
      int by = y - y0, bx = x - x0;
      bool text = by >= 0 && by < static_cast<int>(box.size()) && bx >= 0 &&
                  bx < static_cast<int>(box[0].size()) && box[by][bx] == '#';
      const uint8_t* c = d > 14 || text ? kInk : kPaper;
      uint8_t* px = &out[static_cast<size_t>((y * 32 + x) * 4)];
      px[0] = c[0], px[1] = c[1], px[2] = c[2];
      px[3] = static_cast<uint8_t>(std::lround(coverage * 255));
    }
  return out;
}

TEST(Badge, DrawsTheCountInItsBoxOnThePaperDisc) {
  const auto seven = art({"###", "..#", ".#.", ".#.", ".#."}, 4);
  const auto one = art({".#.", "##.", ".#.", ".#.", "###"}, 4);
  // "9", a blank cell, "+": one glyph cell apart.
  const auto ninePlus = art({"###....", "#.#..#.", "###.###", "..#..#.", "###...."}, 3);
  struct Case {
    int64_t count;
    const std::vector<std::string>& box;
    int x0, y0;
  };
  for (const auto& c : {Case{7, seven, 10, 6}, Case{1, one, 10, 6}, Case{9 + 1, ninePlus, 5, 8},
                        Case{99, ninePlus, 5, 8}, Case{1000, ninePlus, 5, 8}}) {
    auto picture = draw_badge(c.count);
    ASSERT_TRUE(picture) << c.count;
    auto want = expected(c.box, c.x0, c.y0);
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(int((*picture)[i]), int(want[i]))
          << "count " << c.count << " pixel (" << (i / 4) % 32 << ", " << i / 128 << ") channel "
          << i % 4;
  }
}

TEST(Badge, NoneAtZeroOrBelowAndTheEdgeAsThePartDrawsIt) {
  EXPECT_FALSE(draw_badge(0));
  EXPECT_FALSE(draw_badge(-3));
  auto p = *draw_badge(3);
  auto at = [&](int x, int y) { return &p[static_cast<size_t>((y * 32 + x) * 4)]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(at(x, y)[3], 0);
  EXPECT_EQ(std::vector<uint8_t>(at(16, 0), at(16, 0) + 4),
            (std::vector<uint8_t>{0x12, 0x11, 0x0d, 253}));
  EXPECT_EQ(std::vector<uint8_t>(at(16, 1), at(16, 1) + 4),
            (std::vector<uint8_t>{0x12, 0x11, 0x0d, 255}));
  // Between the two glyphs of "9+" lies paper.
  auto wide = *draw_badge(12);
  for (int x = 14; x <= 16; ++x)
    for (int y = 8; y < 23; ++y)
      EXPECT_EQ(wide[static_cast<size_t>((y * 32 + x) * 4)], 0xf4) << x << "," << y;
}

}  // namespace
}  // namespace tulvo::shell
