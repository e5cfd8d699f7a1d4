// Where a dissolve lies around its cut, and the clips either side of a cut,
// as the commands, the checks and the picture read them.
#pragma once

#include <cstdint>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {

// Where a dissolve lies around its cut: before the cut the incoming clip
// shows frames from before its in, after it the outgoing clip shows frames
// from past its out point.
struct Overlap {
  int64_t before = 0;
  int64_t after = 0;
  bool operator==(const Overlap&) const = default;
};

// The dissolve of c into p, half before the cut and the rest after it when
// both have the handles; short handles on one side move the rest to the
// other. Sources are at the timeline's rate; p may be null.
Overlap overlap(const Sources& sources, const Clip* p, const Clip& c);
// The same with sources at their own rates.
Overlap OverlapIn(const Timeline& t, const Sources& sources, const Clip* p, const Clip& c);

// The first other clip of its track that ends where it starts (Before) or
// starts where it ends (After), in list order; null when none.
const Clip* Before(const Timeline& t, const Clip& c);
const Clip* After(const Timeline& t, const Clip& c);

}  // namespace tulvo::engine
