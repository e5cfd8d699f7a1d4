/*
 * Draws rounded boxes from their signed distance and lays one colour through the merged coverage.
 * add clips a box to the picture and widens the shared bounds; fill reads both, so it draws just
 * the boxes added before it.
 */
#include "internal/text/box_cover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "internal/text/over.h"

namespace tulvo::text {
namespace {

// The whole part (toward zero) of v held within [0, n], in double first so
// far-off boxes cannot overflow an int.
int within(double v, int n) {
  // The negated test sends NaN to 0 along with the negatives.
  if (!(v > 0)) return 0;
  return v >= n ? n : int(v);
}

}  // namespace

void boxCover::add(double mx, double my, double hw, double hh, double r, double o) {
  // The margins leave room for soft edges: middle 12 and half width 8 span columns 4 to 20 but
  // scan [3, 22).
  box b{.x0 = within(mx - hw - 1, w),
        .y0 = within(my - hh - 1, h),
        .x1 = within(mx + hw + 2, w),
        .y1 = within(my + hh + 2, h),
        .mx = mx,
        .my = my,
        .hw = hw,
        .hh = hh,
        .r = std::clamp(r, 0.0, std::max(0.0, std::min(hw, hh))),
        .o = std::clamp(o, 0.0, 1.0)};
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
  x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
  x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
  boxes.push_back(b);
}

void boxCover::fill(Pic& pic, Rows rows, const std::array<float, 3>& c) const {
  const int from = std::max(rows.lo, y0), to = std::min(rows.hi, y1);
  if (x0 >= x1 || from >= to) return;
  std::vector<float> cover(size_t(x1 - x0));  // one row's coverage from x0
  for (int y = from; y < to; y++) {
    std::fill(cover.begin(), cover.end(), 0.0f);
    for (const box& b : boxes) {
      if (y < b.y0 || y >= b.y1) continue;
      double qy = std::abs(y + 0.5 - b.my) - (b.hh - b.r);
      for (int x = b.x0; x < b.x1; x++) {
        double qx = std::abs(x + 0.5 - b.mx) - (b.hw - b.r);
        // Negative inside the outline: hypot measures past the corner's centre, the min term the
        // depth within.
        double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                   std::min(std::max(qx, qy), 0.0) - b.r;
        // Coverage ramps over one pixel centred on the outline, so d = 0 gives half.
        float cov = float(std::clamp(0.5 - d, 0.0, 1.0) * b.o);
        cover[size_t(x - x0)] = std::max(cover[size_t(x - x0)], cov);
      }
    }
    for (int x = x0; x < x1; x++)
      if (float cov = cover[size_t(x - x0)]; cov > 0)
        OverColour(&pic.P[(size_t(y) * pic.W + x) * 4], c, cov);
  }
}

}  // namespace tulvo::text
