/*
 * Draws the badge by deciding for each pixel of the square how far it lies inside the disc and
 * whether it is ink or paper. The count becomes one or two characters, whose cells are scaled and
 * centred, and a lookup into the built-in font answers whether a pixel falls on a glyph.
 */
#include "shell/app/badge.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tulvo::shell {

namespace {

constexpr uint8_t kInk[3] = {0x12, 0x11, 0x0d};
constexpr uint8_t kPaper[3] = {0xf4, 0xf1, 0xe9};

// Five rows of three cells, bit 2 the leftmost.
const uint8_t* glyph(char c) {
  static constexpr uint8_t digits[10][5] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  static constexpr uint8_t plus[5] = {0, 2, 7, 2, 0};
  static constexpr uint8_t blank[5] = {};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  return c == '+' ? plus : blank;
}

}  // namespace

std::optional<BadgePicture> draw_badge(int64_t count) {
  if (count <= 0) return std::nullopt;
  std::string text = count <= 9 ? std::string(1, static_cast<char>('0' + count)) : "9+";
  const int chars = static_cast<int>(text.size());
  const int g = chars == 1 ? 4 : 3;
  // Each glyph is 3 cells wide with one blank cell between two. One digit gives a box of 12 by 20
  // at (10, 6); "9+" gives 3 * 7 = 21 by 15 at (5, 8).
  const int width = g * (4 * chars - 1), height = 5 * g;
  const int x0 = (kBadgeSize - width) / 2, y0 = (kBadgeSize - height) / 2;
  auto inText = [&](int x, int y) {
    if (x < x0 || x >= x0 + width || y < y0 || y >= y0 + height) return false;
    // Position within a glyph and the gap after it, which takes the last g pixels of every 4 * g.
    int within = (x - x0) % (4 * g);
    if (within >= 3 * g) return false;
    const uint8_t* rows = glyph(text[static_cast<size_t>((x - x0) / (4 * g))]);
    int col = within / g, row = (y - y0) / g;
    return (rows[row] >> (2 - col) & 1) != 0;
  };
  BadgePicture out{};
  for (int y = 0; y < kBadgeSize; ++y)
    for (int x = 0; x < kBadgeSize; ++x) {
      float dx = static_cast<float>(x) + 0.5f - 16.0f, dy = static_cast<float>(y) + 0.5f - 16.0f;
      float d = std::sqrt(dx * dx + dy * dy);
      // Fades over one pixel around radius 16: at (16, 0) d is about 15.51, so coverage is 0.99
      // and alpha 253.
      float coverage = std::clamp(16.5f - d, 0.0f, 1.0f);
      if (coverage == 0.0f) continue;
      uint8_t* px = &out[static_cast<size_t>((y * kBadgeSize + x) * 4)];
      const uint8_t* colour = d > 14.0f || inText(x, y) ? kInk : kPaper;
      std::copy(colour, colour + 3, px);
      px[3] = static_cast<uint8_t>(std::clamp(std::round(coverage * 255.0f), 0.0f, 255.0f));
    }
  return out;
}

}  // namespace tulvo::shell
