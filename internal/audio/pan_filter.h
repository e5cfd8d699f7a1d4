// A static pan position as an FFmpeg "pan" filter that turns the far side
// down by a constant-power law and leaves the near side whole.
#pragma once

#include <string>

namespace tulvo::audio {

// v from -1 (left) to 1 (right), clamped; empty for the centre, else the
// filter followed by "," so that more filters can follow.
std::string PanFilter(double v);

}  // namespace tulvo::audio
