// Bytes that neither compress nor repeat, so a download of them moves every
// byte: an xorshift run from a fixed seed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace tulvo::bench {

inline std::string NoiseBytes(size_t size, uint64_t seed = 88172645463325252ull) {
  std::string out(size, '\0');
  uint64_t x = seed;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(out.data() + i, &x, 8);
  }
  return out;
}

}  // namespace tulvo::bench
