// Reading time codes (HH:MM:SS:FF, drop-frame with ";" or ",") into frames
// and seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tulvo::project {

// Frame numbers dropped each minute (but every tenth) at the rate: 2 at
// 29.97, 4 at 59.94, 0 for a whole-number rate or any other.
int64_t DropPerMinute(double rate);

// The frame count of a four-field time code at the rate; none when the text
// does not read. Drop-frame counting applies when drop is asked for or the
// text holds ";" or ",", at a rate that drops frames.
std::optional<int64_t> TCFrames(std::string_view tc, bool drop, double rate);

// The time code's frame count (without drop unless the text marks it)
// divided by the rate; 0 when it does not read.
double TCSeconds(std::string_view tc, double rate);

}  // namespace tulvo::project
