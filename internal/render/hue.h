// Hue, saturation and the dominant channel of a colour.
#pragma once

namespace tulvo::render {

struct HueSat {
  float hue = 0;  // a fraction 0..1 of the colour circle, red at 0
  float sat = 0;  // (max − min) / max
};

// (0, 0) for grey and black. Premultiplied and straight colours agree.
HueSat HueOf(float r, float g, float b);

// 0 (red), 1 (green) or 2 (blue) when that channel leads the next one by at
// least a quarter of its value, else -1 (no clear dominant, black included).
int Dominant(float r, float g, float b);

}  // namespace tulvo::render
