// Laying colour over a premultiplied pixel, the one rule every title layer
// uses.
#pragma once

#include <array>

namespace tulvo::text {

// A colour c at coverage a over the pixel px (four floats).
inline void OverColour(float* px, const std::array<float, 3>& c, float a) {
  for (int i = 0; i < 3; i++) px[i] = px[i] * (1 - a) + c[i] * a;
  px[3] = px[3] * (1 - a) + a;
}

// A premultiplied pixel src laid over px at opacity k.
inline void OverPixel(float* px, const std::array<float, 4>& src, float k) {
  float keep = 1 - src[3] * k;
  for (int i = 0; i < 4; i++) px[i] = px[i] * keep + src[i] * k;
}

}  // namespace tulvo::text
