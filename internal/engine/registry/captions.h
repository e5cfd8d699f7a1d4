// The builds of the ops made from the words heard in the cut: captions laid
// over the picture as titles, and tightening that takes out long pauses
// and filler words.
#pragma once

#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

// text.captions: a title per caption of the words heard between from and
// to, on the track given or a new video track added first.
Lowered captionOps(const engine::Timeline& t, const engine::Sources& sources, const Args& args);

// timeline.tighten: one extract per range to take out, latest first, so
// each leaves the ranges still to come where they were.
Lowered tightenOps(const engine::Timeline& t, const engine::Sources& sources, const Args& args);

}  // namespace tulvo::registry
