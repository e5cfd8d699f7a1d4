// A clip's handles: how far its ends may move before it shows frames its
// source lacks, and the source frame a hold takes.
#pragma once

#include <cstdint>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine {

// Handles of a clip no source length binds.
inline constexpr int64_t kFreeRoom = 1048576;

// How many timeline frames the clip's head may start earlier and its tail
// end later before it shows frames its source lacks.
struct Room {
  int64_t head = 0;
  int64_t tail = 0;
  bool operator==(const Room&) const = default;
};
Room room(const Sources& sources, const Clip& c);

// The source frame shown at clip frame f, to the nearest whole frame and
// kept within the source.
int64_t heldSource(const Clip& c, int64_t f, const Sources& sources);

}  // namespace tulvo::engine
