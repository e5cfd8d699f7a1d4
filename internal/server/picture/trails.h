// The memory of the echo and trail effects: a picture kept per clip from
// frame to frame, which the compositor rebuilds after a jump.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/render/trail.h"
#include "internal/text/pic.h"

namespace tulvo::picture {

// One kept state: on the CPU its picture, or kept inside the GPU helper
// instead (gpu), where the picture stays empty.
struct Trail : render::TrailPic {
  bool gpu = false;
};

// Kept states by key: the clip's id for its echo, the id and "~trail" for
// its trail. A state without a picture has folded in no frame yet.
using Trails = std::map<std::string, Trail>;

std::string trailKey(const engine::Clip& c);

// Folds buf into the clip's echo at frame f with amount v: every value
// becomes the larger of itself and the kept one faded, and is kept.
void echo(Trails& trails, text::Pic& buf, const engine::Clip& c, int64_t f, double v);

// Lays the clip's kept trail under buf when f follows the kept frame, else
// starts the trail afresh from buf.
void trail(Trails& trails, text::Pic& buf, const engine::Clip& c, const engine::Effect& e,
           int64_t f, double v);

}  // namespace tulvo::picture
