// Time code for people and for interchange files, and a source's in point
// from one.
#pragma once

#include <cstdint>
#include <string>

#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

// A frame count as non-drop time code HH:MM:SS:FF at a whole nominal rate;
// hours are not wrapped, a count below 0 reads as 0 and a rate below 1 as
// 1. Callers pass the rate plus 0.5, truncated, and add the timeline's
// start to a position first.
inline std::string TC(int64_t frames, int64_t nominal) {
  return textfmt::timecode(frames, nominal);
}

// The in point, in frames at the timeline's rate and not rounded, of a
// source time code counted at its nominal rate, for a source whose own
// time code starts at start seconds.
double SourceIn(int64_t tc, int64_t nominal, double start, double srcFps, double timelineFps);

}  // namespace tulvo::interchange
