/*
 * Adds up the frames of the runs before joining, ranking and cutting them, so the share counts
 * neither bridged gaps nor dropped spells.
 */
#include "internal/audio/overs.h"

#include <algorithm>
#include <cmath>

namespace tulvo::audio {

namespace {

constexpr size_t kKept = 6;

}  // namespace

OverLimit Overs(const std::vector<Run>& runs, int64_t n, int64_t gap) {
  int64_t total = 0;
  std::vector<Run> joined;
  for (const Run& r : runs) {
    total += r.second - r.first;
    // An overlapping run gives a negative distance and joins too; max keeps the later end when one
    // run lies inside another.
    if (!joined.empty() && r.first - joined.back().second <= gap)
      joined.back().second = std::max(joined.back().second, r.second);
    else
      joined.push_back(r);
  }
  // Stable, so spells of equal length stay in time order.
  std::stable_sort(joined.begin(), joined.end(), [](const Run& a, const Run& b) {
    return a.second - a.first > b.second - b.first;
  });
  if (joined.size() > kKept) joined.resize(kKept);
  const double over = double(total) / double(n < 2 ? 1 : n);
  return {.share = std::round(over * 1000) / 1000, .longest = std::move(joined)};
}

}  // namespace tulvo::audio
