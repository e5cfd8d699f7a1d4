// A laid-out title's units on one frame of its clip: how each deviates from
// rest under the in and out moves, karaoke, word times, keyed unit moves,
// the path and the emphasis, and which run of frames around a frame draws
// the same picture. Frames count from the clip's first; n is the clip's
// length in frames. Pure functions of the set, safe on a shared set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "internal/text/moves.h"
#include "internal/text/title_set.h"

namespace tulvo::text {

// Each unit's start frame with stagger sg, in unit order: sg per group,
// or in timed captions (word times without karaoke) its word's time.
std::vector<double> starts(const titleSet& set, double sg);

// Every unit's state on frame f, in unit order.
std::vector<unitState> states(const titleSet& set, int64_t f, int64_t n, double fps);

// The title's keyed moves of unit i on frame f.
void perMoves(const titleSet& set, int i, int64_t f, unitState& state);

// Puts the unit on the set's path at frame f, turned with it; hidden when
// it falls beyond either end. The set must have a path.
void onPath(const titleSet& set, const unit& u, int64_t f, unitState& state);

// The whole clip's emphasis at t seconds.
void emphasize(const titleSet& set, double t, unitState& state);

// The frames [first, after last) of the run around f that draws the same
// picture on every frame; [f, f + 1) when no run is known.
std::array<int64_t, 2> Steady(const titleSet& set, int64_t f, int64_t n);

}  // namespace tulvo::text
