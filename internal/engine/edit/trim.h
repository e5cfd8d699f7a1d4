// The commands that reshape clips already on a timeline: their ends, the
// cuts between them, the frames they show, cuts, held frames and moves.
#pragma once

#include "internal/engine/edit/commands.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Moves the head or tail of a clip and its linked clips by delta; with
// ripple what follows on their tracks moves too.
errs::Status cmdTrim(Ctx& x);
// Moves the cut at the end of a clip: its tail and the next clip's head.
errs::Status cmdRoll(Ctx& x);
// Shows other source frames in the same place (clip and linked clips).
errs::Status cmdSlip(Ctx& x);
// Moves a clip and its linked clips between their neighbours, which give
// and take the frames.
errs::Status cmdSlide(Ctx& x);
// Cuts every clip under frame at in two, on the named or unlocked tracks.
errs::Status cmdSplit(Ctx& x);
// Freezes the frame at at, for len frames cut in or the rest of the clip.
errs::Status cmdHold(Ctx& x);
// Moves a clip and its linked clips so it starts at at, over what is there.
errs::Status cmdMove(Ctx& x);

}  // namespace tulvo::engine
