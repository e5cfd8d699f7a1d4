// A clip's or a track's sound effects as a chain of FFmpeg audio filters.
#pragma once

#include <string>
#include <vector>

#include "internal/engine/model/look.h"

namespace tulvo::audio {

// Each effect's filters followed by ",", in the list's order; kinds it
// doesn't know add nothing, and neither does a delay too quiet for one
// echo. A 0 in a field with a default takes the default.
std::string AfxChain(const std::vector<engine::AudioFX>& list);

}  // namespace tulvo::audio
