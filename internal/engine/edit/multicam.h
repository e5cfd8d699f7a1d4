// Multicam clips: placing one, and cutting it to another of its angles.
#pragma once

#include "internal/engine/edit/commands.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Cuts the first angle in over what lies on the destination tracks and
// gives the clips placed there the whole angle list.
errs::Status cmdMulticam(Ctx& x);

// Switches a multicam clip, and with sound its linked multicam clips, to
// the same moment of another angle.
errs::Status cmdAngle(Ctx& x);

}  // namespace tulvo::engine
