// The colour of a keying screen: the commonest saturated colour in a band
// round the edges of a frame.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::ops {

struct ScreenColour {
  std::string colour;  // "#rrggbb"; empty when no edge pixel is saturated
  double share = 0;    // of the band's pixels in that colour's bin
};

// pixels: 8-bit RGB, three bytes a pixel, rows from the top; at least
// w × h × 3 bytes. The band is h / 10 pixels wide, at least 2. Colours fall
// into 16 levels a channel; of two bins with the same count the lower
// numbered one wins.
ScreenColour KeyColour(std::string_view pixels, int w, int h);

}  // namespace tulvo::ops
