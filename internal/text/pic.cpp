#include "internal/text/pic.h"

#include <algorithm>
#include <cstddef>

#include "internal/text/parallel.h"

namespace tulvo::text {

Pic NewPic(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  return Pic{w, h, std::vector<float>(size_t(w) * size_t(h) * 4, 0.0f)};
}

void Clear(std::span<float> values) {
  // Parts of 64 KiB at least.
  constexpr size_t block = 16384;
  const size_t n = values.size();
  Parallel(int(n / block + 1), [&](int lo, int hi) {
    const size_t from = std::min(size_t(lo) * block, n), to = std::min(size_t(hi) * block, n);
    std::fill(values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(to), 0.0f);
  });
}

}  // namespace tulvo::text
