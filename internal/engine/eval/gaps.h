// The stretches of a cut that tightening takes out: long pauses between
// the words of one clip, and filler words with the silence around them.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/engine/eval/said.h"

namespace tulvo::engine {

// Frames from up to (not with) to, in the frames of the words given.
struct CutRange {
  int64_t from = 0;
  int64_t to = 0;
  bool operator==(const CutRange&) const = default;
};

// The ranges to cut, merged and latest first, so cutting them in order
// leaves the ones still to come where they were. A pause counts when the
// next word of the same clip starts more than pause frames after the last
// one ends; keep frames of it stay, half (rounded down) after the earlier
// word. With fillers, each filler word goes too, with the silence around
// it up to its neighbours less half of keep each, reaching back at most
// pause frames.
std::vector<CutRange> Gaps(const std::vector<SaidWord>& words, int64_t pause, int64_t keep,
                           bool fillers);

}  // namespace tulvo::engine
