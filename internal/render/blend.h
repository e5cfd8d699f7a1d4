// One channel of a blend mode. The compositor numbers the blend names:
// "" and "normal" 0, "multiply" 1, "screen" 2, "overlay" 3, "soft_light" 4,
// "hard_light" 5, "add" 6, "difference" 7, "darken" 8, "lighten" 9.
#pragma once

#include <algorithm>
#include <cmath>

namespace tulvo::render {

// a is the layer's (upper) value, b the backdrop's; any unknown mode is
// normal and gives a. Inline, so a loop over pixels of one mode keeps the
// mode's arithmetic in the loop instead of a call a channel.
inline float BlendCh(int mode, float a, float b) {
  switch (mode) {
    case 1:
      return a * b;
    case 2:
      return 1 - (1 - b) * (1 - a);
    case 3:
      return b < 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case 4: {
      // min(b, 1 − b) on both sides, not b(1 − b).
      float c = 0.5f - std::abs(b - 0.5f);
      return a > 0.5f ? b + (2 * a - 1) * (1 - b) * c : b - (1 - 2 * a) * b * c;
    }
    case 5:
      return a < 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case 6:
      return std::min(1.0f, a + b);
    case 7:
      return std::abs(a - b);
    case 8:
      return std::min(a, b);
    case 9:
      return std::max(a, b);
    default:
      return a;
  }
}

}  // namespace tulvo::render
