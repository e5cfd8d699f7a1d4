// Small float pictures the effects' tests draw on.
#pragma once

#include <cstddef>

#include "internal/text/pic.h"

namespace tulvo::render::testing {

// An opaque picture of one straight grey.
inline text::Pic opaque(int w, int h, float grey) {
  text::Pic pic = text::NewPic(w, h);
  for (size_t i = 0; i < pic.P.size(); i += 4)
    pic.P[i] = pic.P[i + 1] = pic.P[i + 2] = grey, pic.P[i + 3] = 1;
  return pic;
}

// The pixel at (x, y): its four floats.
inline float* at(text::Pic& pic, int x, int y) {
  return &pic.P[(size_t(y) * pic.W + size_t(x)) * 4];
}

}  // namespace tulvo::render::testing
