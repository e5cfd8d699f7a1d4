// The backend's float picture: rows from the top, four floats a pixel (red,
// green, blue, alpha) with the colours premultiplied by alpha, so a pixel of
// colour c at coverage a holds c·a and a.
#pragma once

#include <span>
#include <vector>

namespace tulvo::text {

struct Pic {
  int W = 0, H = 0;
  std::vector<float> P;  // W·H·4 values; pixel (x, y) starts at (y·W + x)·4
};

// Rows [lo, hi) of a picture: the band one task draws.
struct Rows {
  int lo = 0, hi = 0;
};

// A w × h picture, fully transparent. A negative side counts as 0.
Pic NewPic(int w, int h);

// Sets every value to 0 over worker tasks: a frame's buffers are cleared
// for every layer, and one core alone cannot fill them at memory speed.
void Clear(std::span<float> values);

}  // namespace tulvo::text
