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
  // Each factor serves the same place in every block of a size, so it is
  // advanced once per place rather than once per block.
  for (size_t size = 2; size <= n; size <<= 1) {
    const size_t half = size / 2;
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(size));
    std::complex<double> w = 1;
    for (size_t m = 0; m < half; ++m) {
      const double wr = w.real(), wi = w.imag();
      for (size_t start = m; start < n; start += size) {
        std::complex<double>& top = a[start];
        std::complex<double>& bottom = a[start + half];
        // The product written out: the library's checks for infinities
        // cost more than the sum itself.
        const double vr = bottom.real() * wr - bottom.imag() * wi;
        const double vi = bottom.real() * wi + bottom.imag() * wr;
        bottom = {top.real() - vr, top.imag() - vi};
        top = {top.real() + vr, top.imag() + vi};
      }
      w = {wr * step.real() - wi * step.imag(), wr * step.imag() + wi * step.real()};
    }
  }
}

}  // namespace tulvo::audio
