// Frame sums that stay defined however far clips have been moved.
#pragma once

#include <cstdint>
#include <limits>

namespace tulvo::engine {

// a + b, saturating at the ends of the int64 range.
inline int64_t plus(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace tulvo::engine
