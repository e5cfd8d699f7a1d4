// A speed change as FFmpeg "atempo" filters, each within the 0.5 to 2 that
// the filter takes.
#pragma once

#include <string>

namespace tulvo::audio {

// Starts with ",": ",atempo=2" per halving while above 2, ",atempo=0.5" per
// doubling while below 0.5, then the rest to six decimals.
std::string Atempo(double factor);

}  // namespace tulvo::audio
