/*
 * Parses hex colour texts strictly and converts them to 8-bit or float channels.
 */
#include "internal/text/colours.h"

namespace tulvo::text {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::array<uint8_t, 4> HexRGBA(std::string_view s) {
  constexpr std::array<uint8_t, 4> white{255, 255, 255, 255};
  if (s.size() != 7 || s[0] != '#') return white;
  std::array<uint8_t, 4> out{0, 0, 0, 255};
  // Pairs start at positions 1, 3 and 5; "80" gives 8 * 16 + 0 = 128.
  for (int i = 0; i < 3; i++) {
    int hi = hexDigit(s[1 + 2 * i]), lo = hexDigit(s[2 + 2 * i]);
    if (hi < 0 || lo < 0) return white;
    out[i] = uint8_t(hi * 16 + lo);
  }
  return out;
}

std::array<float, 3> RGBOf(std::string_view s, std::array<uint8_t, 4> def) {
  auto c = s.empty() ? def : HexRGBA(s);
  // Alpha is dropped, so a default's alpha has no effect on the result.
  return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

}  // namespace tulvo::text
