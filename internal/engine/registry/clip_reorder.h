// Moving a clip to another place in its track's order, as engine moves.
#pragma once

#include "internal/engine/registry/opdef.h"

namespace tulvo::registry {

// The build of clip.reorder: the clips that change place are parked past
// the end of everything, placed at their new starts, and the dissolves
// that belong to the places of the order are set where they change.
Lowered reorder(const engine::Timeline& t, const engine::Sources& sources, const Args& args);

}  // namespace tulvo::registry
