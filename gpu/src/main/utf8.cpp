/*
 * Checks UTF-8 one sequence at a time: the lead byte sets the length and narrows the second byte's
 * range.
 */
#include "gpu/src/main/utf8.h"

#include <cstdint>

namespace tulvo::gpu {

bool ValidUTF8(std::string_view s) {
  std::size_t i = 0;
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (std::uint8_t(s[i + k]) & 0xC0) == 0x80;
  };
  while (i < s.size()) {
    const std::uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    std::uint32_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only start overlong forms, so they fall through to the refusal.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    for (std::size_t k = 1; k < n; ++k)
      if (!cont(k)) return false;
    // The loop above has proved this byte exists. E0 80 80 gets this far, then fails because 80 is
    // below A0.
    const std::uint8_t second = s[i + 1];
    if (second < lo || second > hi) return false;
    i += n;
  }
  return true;
}

}  // namespace tulvo::gpu
