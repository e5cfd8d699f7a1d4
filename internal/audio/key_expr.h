// A clip's keys as one FFmpeg expression over the filter time t: the first
// value before the first key, straight lines from key to key, the last
// value after the last key.
#pragma once

#include <string>
#include <vector>

#include "internal/engine/model/look.h"

namespace tulvo::audio {

// A key at frame f lies at (f + startAt) / fps seconds, startAt being the
// filter-time frame of the clip's frame 0. "0" for no keys; eases are not
// followed. More than 64 keys are thinned to 65 so the expression stays short.
std::string KeyExpr(const std::vector<engine::Key>& keys, double fps, double startAt);

}  // namespace tulvo::audio
