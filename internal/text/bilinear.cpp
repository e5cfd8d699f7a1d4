/*
 * Blends the four texels around a point by their distance from it, leaving out those beyond the
 * picture.
 */
#include "internal/text/bilinear.h"

#include <cmath>
#include <cstddef>

namespace tulvo::text {

bool Bilinear(const Pic& pic, double u, double v, std::array<float, 4>& out) {
  // The negated tests also send NaN off the picture.
  if (!(u >= -1 && v >= -1 && u <= pic.W && v <= pic.H)) return false;
  // Floor rather than truncation matters left of and above the first centres: u = -0.5 gives x0 =
  // -1 and fx = 0.5, so half the weight falls outside.
  int x0 = int(std::floor(u)), y0 = int(std::floor(v));
  float fx = float(u - x0), fy = float(v - y0);
  const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  out = {0, 0, 0, 0};
  for (int t = 0; t < 4; t++) {
    int x = x0 + (t & 1), y = y0 + (t >> 1);
    float wt = weights[t];
    if (wt == 0 || x < 0 || y < 0 || x >= pic.W || y >= pic.H) continue;
    const float* px = &pic.P[(size_t(y) * pic.W + x) * 4];
    for (int c = 0; c < 4; c++) out[c] += wt * px[c];
  }
  return true;
}

}  // namespace tulvo::text
