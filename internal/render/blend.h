// One channel of a blend mode. The compositor numbers the blend names:
// "" and "normal" 0, "multiply" 1, "screen" 2, "overlay" 3, "soft_light" 4,
// "hard_light" 5, "add" 6, "difference" 7, "darken" 8, "lighten" 9.
#pragma once

namespace tulvo::render {

// a is the layer's (upper) value, b the backdrop's; any unknown mode is
// normal and gives a.
float BlendCh(int mode, float a, float b);

}  // namespace tulvo::render
