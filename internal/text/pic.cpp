/*
 * Allocates zeroed pictures, multiplying the sides as size_t so the product does not overflow int.
 */
#include "internal/text/pic.h"

#include <algorithm>
#include <cstddef>

namespace tulvo::text {

Pic NewPic(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  return Pic{w, h, std::vector<float>(size_t(w) * size_t(h) * 4, 0.0f)};
}

}  // namespace tulvo::text
