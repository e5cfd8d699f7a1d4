// Colours given as "#rrggbb" texts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tulvo::text {

// "#rrggbb" (either case) as opaque 8-bit RGBA; any other text is opaque
// white.
std::array<uint8_t, 4> HexRGBA(std::string_view s);

// The colour as red, green and blue in 0..1: the default's for an empty text,
// else HexRGBA's (so a malformed text is white, not the default).
std::array<float, 3> RGBOf(std::string_view s, std::array<uint8_t, 4> def);

}  // namespace tulvo::text
