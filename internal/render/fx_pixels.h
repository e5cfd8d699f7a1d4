// What the clip effects share: the luma of a colour and a loop over a
// picture's pixels in rows split over worker tasks.
#pragma once

#include <cstddef>

#include "internal/text/parallel.h"

namespace tulvo::render {

// Rec.709 luma in 32-bit floats.
inline float Luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// Calls fn(px, x, y) for every pixel of the w × h RGBA picture, px pointing
// at its four values; each task runs whole rows.
template <typename Fn>
void EachPixel(float* pic, int w, int h, Fn fn) {
  if (w <= 0 || h <= 0) return;
  text::Parallel(h, [&](int lo, int hi) {
    for (int y = lo; y < hi; y++) {
      float* row = pic + size_t(y) * size_t(w) * 4;
      for (int x = 0; x < w; x++) fn(row + size_t(x) * 4, x, y);
    }
  });
}

}  // namespace tulvo::render
