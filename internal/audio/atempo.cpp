/*
 * Splits a positive speed factor into atempo steps whose product is the factor: 5 gives 2, 2 and
 * 1.25.
 */
#include "internal/audio/atempo.h"

#include <fmt/format.h>

namespace tulvo::audio {

std::string Atempo(double factor) {
  std::string out;
  while (factor > 2) {
    out += ",atempo=2";
    factor /= 2;
  }
  while (factor < 0.5) {
    out += ",atempo=0.5";
    factor *= 2;
  }
  return out + fmt::format(",atempo={:.6f}", factor);
}

}  // namespace tulvo::audio
