#include "internal/text/box_cover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "internal/text/over.h"
#include "internal/text/parallel.h"

namespace tulvo::text {
namespace {

// The whole part (toward zero) of v held within [0, n], in double first so
// far-off boxes cannot overflow an int.
int within(double v, int n) {
  if (!(v > 0)) return 0;
  return v >= n ? n : int(v);
}

}  // namespace

void boxCover::add(double mx, double my, double hw, double hh, double r, double o) {
  int bx0 = within(mx - hw - 1, w), bx1 = within(mx + hw + 2, w);
  int by0 = within(my - hh - 1, h), by1 = within(my + hh + 2, h);
  if (bx0 >= bx1 || by0 >= by1) return;
  if (a.empty()) a.assign(size_t(w) * size_t(h), 0.0f);
  x0 = std::min(x0, bx0), y0 = std::min(y0, by0);
  x1 = std::max(x1, bx1), y1 = std::max(y1, by1);
  r = std::clamp(r, 0.0, std::max(0.0, std::min(hw, hh)));
  o = std::clamp(o, 0.0, 1.0);
  Parallel(by1 - by0, [&](int lo, int hi) {
    for (int y = by0 + lo; y < by0 + hi; y++) {
      float* row = &a[size_t(y) * w];
      double qy = std::abs(y + 0.5 - my) - (hh - r);
      for (int x = bx0; x < bx1; x++) {
        double qx = std::abs(x + 0.5 - mx) - (hw - r);
        double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
        float cov = float(std::clamp(0.5 - d, 0.0, 1.0) * o);
        row[x] = std::max(row[x], cov);
      }
    }
  });
}

void boxCover::fill(Pic& pic, const std::array<float, 3>& c) const {
  if (a.empty() || x0 >= x1 || y0 >= y1) return;
  Parallel(y1 - y0, [&](int lo, int hi) {
    for (int y = y0 + lo; y < y0 + hi; y++)
      for (int x = x0; x < x1; x++) {
        float cov = a[size_t(y) * w + x];
        if (cov > 0) OverColour(&pic.P[(size_t(y) * pic.W + x) * 4], c, cov);
      }
  });
}

}  // namespace tulvo::text
