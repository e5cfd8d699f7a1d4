// The commands that put source frames on a timeline or take ranges and
// clips off it.
#pragma once

#include "internal/engine/edit/commands.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Cuts len source frames in at at; everything at or after at on every
// unlocked track, and every marker there, moves len later.
errs::Status cmdInsert(Ctx& x);
// Cuts len source frames in over what lies on the destination tracks.
errs::Status cmdOverwrite(Ctx& x);
// The clip shows other source frames in the same place and length.
errs::Status cmdReplace(Ctx& x);
// Empties [from, to) on the tracks, leaving a gap.
errs::Status cmdLift(Ctx& x);
// Empties [from, to) on the tracks and closes the gap.
errs::Status cmdExtract(Ctx& x);
// Removes clips with their linked clips; with ripple the gaps close.
errs::Status cmdDelete(Ctx& x);

}  // namespace tulvo::engine
