// Frame rates: read from FFmpeg's texts, snapped to the standard rates and
// printed for FFmpeg's arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tulvo::project {

// A rate text, a ratio such as 30000/1001 or a number; 0 when it does not
// read or the ratio's denominator is 0.
double Ratio(std::string_view text);

// The first standard rate (23.976, 24, 25, 29.97, 30, 47.952, 48, 50,
// 59.94, 60, 119.88, 120) less than 0.02 from the measured rate, else the
// rate to the nearest thousandth.
double SnapRate(double measured);

// The rate as FFmpeg takes it: the NTSC rates as ratios over 1001
// (29.97 gives 30000/1001), any other as its shortest decimal (25, 12.5).
// Rates come here snapped, so the NTSC rates compare exactly.
std::string RateArg(double rate);

// The rate a snapped rate stands for: the NTSC rates are ratios over 1001
// (29.97 is 30000/1001), any other is itself.
double ExactRate(double rate);

// The whole frames a stream of this many seconds holds at a snapped rate,
// counted at the exact rate. A hair under a whole count (float error, the
// probe's printed digits) is that count; a part of a frame is not one.
int64_t FramesIn(double seconds, double rate);

}  // namespace tulvo::project
