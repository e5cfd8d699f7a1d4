// The count badge: a small paper disc with an ink outline and the count in
// a built-in 3×5 font, drawn in memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tulvo::shell {

inline constexpr int kBadgeSize = 32;
using BadgePicture = std::array<uint8_t, kBadgeSize * kBadgeSize * 4>;  // RGBA, rows from the top

// None for a count of 0 or less; above 9 the badge reads "9+".
std::optional<BadgePicture> draw_badge(int64_t count);

}  // namespace tulvo::shell
