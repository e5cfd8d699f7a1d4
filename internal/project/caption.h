// The one line that tells the artist and the agent what a source is.
#pragma once

#include <string>

#include "internal/engine/model/records.h"

namespace tulvo::project {

// Parts joined by " · ": kind and camera, size and shape, rate, length,
// HDR, codec, sound, shot changes, brightness and when it was shot.
std::string Caption(const engine::Source& src, double duration);

}  // namespace tulvo::project
