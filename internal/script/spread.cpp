/*
 * Picks the frame in the middle of each of n equal parts of a range.
 */
#include "internal/script/spread.h"

#include <algorithm>

namespace tulvo::script {

std::vector<int64_t> Spread(int64_t from, int64_t to, int64_t count, int64_t length) {
  // For 0 to 9 with count 5, span is 10 and the frames are 1, 3, 5, 7, 9.
  const int64_t span = std::min(to, length - 1) - from + 1;
  const int64_t n = std::min(count, std::max<int64_t>(span, 1));
  std::vector<int64_t> frames;
  for (int64_t k = 0; k < n; ++k)
    frames.push_back(from + int64_t((double(k) + 0.5) * double(span) / double(n)));
  return frames;
}

}  // namespace tulvo::script
