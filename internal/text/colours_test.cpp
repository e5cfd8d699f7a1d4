/*
 * Pins down which texts parse as colours and how an empty text differs from a malformed one.
 */
#include "internal/text/colours.h"

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

using RGBA = std::array<uint8_t, 4>;

TEST(HexRGBA, SixDigitsOrWhite) {
  constexpr RGBA white{255, 255, 255, 255};
  // The near misses each break one rule, such as the length, the hash or a single digit, so a
  // parser that accepts a valid prefix fails here.
  struct Case {
    const char* text;
    RGBA want;
  } cases[] = {
      {"#FF8000", {255, 128, 0, 255}},
      {"#ff8000", {255, 128, 0, 255}},
      {"#0a1B2c", {10, 27, 44, 255}},
      {"#000000", {0, 0, 0, 255}},
      {"#f80", white},
      {"ff8000", white},
      {"#ff80g0", white},
      {"#ff80000", white},
      {"", white},
      {"red", white},
      {"none", white},
      {" #ff8000", white},
  };
  for (const auto& c : cases) EXPECT_EQ(HexRGBA(c.text), c.want) << '"' << c.text << '"';
}

TEST(RGBOf, EmptyTakesTheDefaultAndMalformedIsWhite) {
  // Teal's alpha of 0 must not matter: its channels come back unscaled by it.
  constexpr RGBA black{0, 0, 0, 255}, teal{0, 128, 128, 0};
  EXPECT_EQ(RGBOf("", black), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(RGBOf("red", black), (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(RGBOf("", teal), (std::array<float, 3>{0, 128 / 255.0f, 128 / 255.0f}));
  EXPECT_EQ(RGBOf("#ff0033", black), (std::array<float, 3>{1, 0, 51 / 255.0f}));
}

}  // namespace
}  // namespace tulvo::text
