// Lining up two sound envelopes: the shift at which they agree best, by
// cross-correlation through the FFT.
#pragma once

#include <cstdint>
#include <span>

namespace tulvo::ops {

struct Lag {
  // How many entries later the same moment comes in b than in a; negative
  // when earlier.
  int64_t windows = 0;
  // The best correlation over the best one found more than 20 entries away
  // from it: how clearly the best stands out.
  double confidence = 0;
};

// The lag of the highest circular cross-correlation Σn a[n]·b[n + l] of the
// two lists, each less its mean and padded with zeros to the smallest power
// of two of at least their combined length.
Lag BestLag(std::span<const double> a, std::span<const double> b);

}  // namespace tulvo::ops
