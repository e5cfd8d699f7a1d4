// The commands that change how a clip looks and the ones that make clips
// with no source frames of their own.
#pragma once

#include <cstdint>

#include "internal/engine/edit/commands.h"
#include "internal/engine/edit/primitives.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// The longest clip the engine makes: later per-frame keys on a longer one
// would take memory without bound while the engine is locked.
inline constexpr int64_t kMadeLenMax = kFreeRoom;

// Changes the fields of a clip the command names.
errs::Status cmdSet(Ctx& x);

// Sets or removes the key at one frame of one keyed value, through set.
errs::Status cmdKeyframe(Ctx& x);

// Adds, replaces or removes the clip's effect of one kind, through set.
errs::Status cmdEffect(Ctx& x);

// Make a title, a solid, an adjustment layer or a motion clip over
// [at, at + len) on a video track.
errs::Status cmdTitle(Ctx& x);
errs::Status cmdSolid(Ctx& x);
errs::Status cmdAdjustment(Ctx& x);
errs::Status cmdMotionClip(Ctx& x);

// Makes a named transition into a clip from the clip before it.
errs::Status cmdTransition(Ctx& x);

// Writes a named camera move as keys over part of a clip.
errs::Status cmdMotion(Ctx& x);

// Keys a clip's position and scale so a tracked subject stays in the middle.
errs::Status cmdFollow(Ctx& x);

}  // namespace tulvo::engine
