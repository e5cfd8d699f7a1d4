/*
 * Paints a band of rows with one colour or a gradient, working out each pixel from its own
 * position and the title alone, so bands can be painted in any order.
 */
#include "internal/text/fill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "internal/text/colours.h"
#include "internal/text/noise.h"

namespace tulvo::text {

void fillFrame(Pic& pic, Rows rows, const engine::Title& t) {
  constexpr std::array<uint8_t, 4> black{0, 0, 0, 255};
  auto a = RGBOf(t.fill, black);
  auto b = t.fill_to.empty() ? a : RGBOf(t.fill_to, black);
  bool ramp = !t.fill_to.empty();
  int w = pic.W, h = pic.H;
  double th = t.fill_angle * std::numbers::pi / 180;
  double c = std::cos(th), s = std::sin(th);
  // Half the picture's extent along the fill direction, so the projection runs from -half to half
  // between opposite corners. At angle 0 and width 100 it is 50, and the first pixel centre gives
  // (-49.5 / 50 + 1) / 2 = 0.005.
  double half = (std::abs(c) * w + std::abs(s) * h) / 2;
  double rr = std::hypot(w, h) / 2;
  for (int y = std::max(rows.lo, 0); y < std::min(rows.hi, h); y++) {
    float* row = &pic.P[size_t(y) * w * 4];
    for (int x = 0; x < w; x++) {
      float k = 0;
      if (ramp) {
        double bx = x + 0.5 - w / 2.0, by = y + 0.5 - h / 2.0;
        double e = t.fill_radial ? std::hypot(bx, by) / rr : ((bx * c + by * s) / half + 1) / 2;
        double f = std::clamp(e, 0.0, 1.0);
        k = float(f * f * (3 - 2 * f)) + (GrainNoise(x, y, 7) - 0.5f) / 255;
      }
      float* px = row + size_t(x) * 4;
      for (int i = 0; i < 3; i++) px[i] = a[i] + (b[i] - a[i]) * k;
      px[3] = 1;
    }
  }
}

}  // namespace tulvo::text
