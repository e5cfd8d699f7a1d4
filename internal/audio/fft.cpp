#include <complex>
#include <numbers>
#include <utility>
#include <vector>

#include "internal/audio/listen.h"

namespace tulvo::audio {

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t size = 2; size <= n; size <<= 1) {
    const size_t half = size / 2;
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(size));
    for (size_t start = 0; start < n; start += size) {
      std::complex<double> w = 1;
      for (size_t m = 0; m < half; ++m) {
        const std::complex<double> u = a[start + m], v = a[start + m + half] * w;
        a[start + m] = u + v;
        a[start + m + half] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace tulvo::audio
