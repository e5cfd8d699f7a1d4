/*
 * Mixes a layer value with a backdrop value by the formula that the mode number picks.
 */
#include "internal/render/blend.h"

#include <algorithm>
#include <cmath>

namespace tulvo::render {

float BlendCh(int mode, float a, float b) {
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
      // With a = 0.75 and b = 0.2, c is 0.2 and the result 0.2 + 0.5 * 0.8 * 0.2 = 0.28.
      return a > 0.5f ? b + (2 * a - 1) * (1 - b) * c : b - (1 - 2 * a) * b * c;
    }
    // Mode 3 with the test on a instead of b.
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
