// Adding a track, the one rule behind the track_add command and the free
// video track that made clips go to.
#pragma once

#include <string>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// Adds a track of the kind ("video" or "audio") named "V" or "A" and the
// lowest number that is neither a track's id nor reserved by a proposal
// (the reservation records what it grants). A video track goes on top of
// the video tracks, before the first other track; an audio track at the
// end. Answers the new id, or "kind is video or audio".
errs::Result<std::string> addTrack(Timeline& t, std::string_view kind);

}  // namespace tulvo::engine
