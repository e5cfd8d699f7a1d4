// Bilinear sampling of a picture, pixel (i, j) centred at (i, j).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "internal/text/pic.h"

namespace tulvo::text {

// The premultiplied colour at (u, v) into out and true, or false when the
// point lies off the picture (u or v below -1, u above W or v above H). Taps
// outside the picture add nothing, so the border fades to transparent over
// one pixel. To place a picture at origin (ox, oy) and scale k, destination
// pixel (x, y) samples ((x + 0.5 - ox) / k - 0.5, (y + 0.5 - oy) / k - 0.5).
// Any W × H source whose at(x, y) gives a premultiplied texel's four floats
// by index; inline, since placing a layer samples once a pixel.
template <class At>
inline bool BilinearOf(int W, int H, const At& at, double u, double v, std::array<float, 4>& out) {
  // The negated tests also send NaN off the picture.
  if (!(u >= -1 && v >= -1 && u <= W && v <= H)) return false;
  int x0 = int(std::floor(u)), y0 = int(std::floor(v));
  float fx = float(u - x0), fy = float(v - y0);
  const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  out = {0, 0, 0, 0};
  for (int t = 0; t < 4; t++) {
    int x = x0 + (t & 1), y = y0 + (t >> 1);
    float wt = weights[t];
    if (wt == 0 || x < 0 || y < 0 || x >= W || y >= H) continue;
    const auto px = at(x, y);
    for (int c = 0; c < 4; c++) out[c] += wt * px[c];
  }
  return true;
}

// BilinearOf a float picture.
inline bool Bilinear(const Pic& pic, double u, double v, std::array<float, 4>& out) {
  return BilinearOf(
      pic.W, pic.H, [&](int x, int y) { return &pic.P[(size_t(y) * pic.W + x) * 4]; }, u, v, out);
}

}  // namespace tulvo::text
