#include "internal/render/hash.h"

#include <cstdint>

namespace tulvo::render {

float unitHash(int x, int y, int z) {
  uint32_t n = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2246822519u;
  uint32_t h = (n ^ (n >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0f;
}

}  // namespace tulvo::render
