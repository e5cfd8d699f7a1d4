// Where the master limiter will work over a stretch of a mix: how much of
// the stretch, and its longest spells once spells close together are taken
// as one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tulvo::audio {

// Frames [first, end).
using Run = std::pair<int64_t, int64_t>;

struct OverLimit {
  double share = 0;          // of the stretch, to the nearest thousandth
  std::vector<Run> longest;  // at most six, longest first
};

// The runs in time order over a stretch of n frames; a run starting at most
// gap frames after the one before joins it.
OverLimit Overs(const std::vector<Run>& runs, int64_t n, int64_t gap);

}  // namespace tulvo::audio
