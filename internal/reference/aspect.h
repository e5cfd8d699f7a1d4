// Naming a frame shape the way the timeline's aspects are named.
#pragma once

#include <cstdint>
#include <string>

namespace tulvo::reference {

// The first listed aspect within 2 % of w ÷ h, else the ratio with two
// decimals ("3.33:1", or "1:3.33" for a tall frame); empty when either side
// is not above 0.
std::string AspectName(int64_t w, int64_t h);

}  // namespace tulvo::reference
