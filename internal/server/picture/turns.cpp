/*
 * Places frames in a repeating cycle of Every turns, each Len frames long, counting either below 1
 * as 1.
 */
#include <algorithm>

#include "internal/server/picture/comp_opts.h"

namespace tulvo::picture {

int64_t Turns::Phase(int64_t f) const {
  const int64_t len = std::max<int64_t>(Len, 1);
  const int64_t period = len * std::max<int64_t>(Every, 1);
  const int64_t r = (f - First - At * len) % period;
  // Len 5, Every 3, First 0, At 1: frame 2 gives −3, wrapped to 12, so NextFrom answers 5.
  return r < 0 ? r + period : r;
}

bool Turns::Has(int64_t f) const { return Phase(f) < std::max<int64_t>(Len, 1); }

int64_t Turns::NextFrom(int64_t f) const {
  if (Has(f)) return f;
  return f + std::max<int64_t>(Len, 1) * std::max<int64_t>(Every, 1) - Phase(f);
}

int64_t Turns::TurnOf(int64_t f) const {
  return (Phase(f) / std::max<int64_t>(Len, 1) + At) % std::max<int64_t>(Every, 1);
}

}  // namespace tulvo::picture
