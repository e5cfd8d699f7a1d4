// The commands that change a timeline's structure rather than its
// pictures: markers, tracks, links, the timeline's own settings, putting
// back a clip's or a track's whole state, and landing a source frame.
#pragma once

#include "internal/engine/edit/commands.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Adds a marker; it needs a name or a note.
errs::Status cmdMarker(Ctx& x);
// Moves a marker or changes its texts, colour or agent flag.
errs::Status cmdMarkerSet(Ctx& x);
errs::Status cmdMarkerDelete(Ctx& x);

// Adds a video track on top of the video tracks or a sound track at the end.
errs::Status cmdTrackAdd(Ctx& x);
// Removes an unlocked track with every clip on it; their links break.
errs::Status cmdTrackRemove(Ctx& x);
// Changes a track's flags, pan or level; locks are not looked at. Sound
// effects are refused until the engine can check them.
errs::Status cmdTrackSet(Ctx& x);
// Puts back everything a track carries but its id and kind.
errs::Status cmdTrackRestore(Ctx& x);

// Gives the named clips one new link, or none.
errs::Status cmdLink(Ctx& x);
errs::Status cmdUnlink(Ctx& x);

// Renames the timeline, changes its frame size or its rate.
errs::Status cmdTimelineSet(Ctx& x);

// Puts back everything a clip carries beyond its place.
errs::Status cmdRestore(Ctx& x);

// Slides a clip's source, and its linked partners', so the source frame in
// plays at record frame at.
errs::Status cmdLand(Ctx& x);

}  // namespace tulvo::engine
