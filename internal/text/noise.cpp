/*
 * Hashes the three integers in wrapping 32-bit arithmetic and scales the low 24 bits to 0..1.
 */
#include "internal/text/noise.h"

#include <cstdint>

namespace tulvo::text {

float GrainNoise(int x, int y, int f) {
  uint32_t v = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u - uint32_t(f) * 2048144777u;
  v = (v ^ (v >> 13)) * 1274126177u;
  v ^= v >> 16;
  return float(v & 0xFFFFFF) / 16777215.0f;
}

}  // namespace tulvo::text
