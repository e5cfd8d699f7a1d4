// Converting a whole timeline to a new frame rate, every clip, key and
// marker kept at the same time.
#pragma once

#include "internal/engine/model/records.h"

namespace tulvo::engine {

// Every frame count of the timeline times new fps / old fps, to the nearest
// frame. Ends are converted from old ends so touching clips still touch; a
// clip keeps one frame at least, and loses its fades when they no longer
// fit. Never refuses: the caller has tested the rate, and the timeline's
// check after the command catches clips that now overlap.
void retime(Timeline& t, double fps);

}  // namespace tulvo::engine
