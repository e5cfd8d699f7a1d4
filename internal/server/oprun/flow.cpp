/*
 * Follows a point by matching the 15×15 patch around it, from the coarsest pyramid level down to
 * full size. Each level refines the shift found so far and doubles it for the next, so large moves
 * start as small ones.
 */
#include "internal/server/oprun/flow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tulvo::oprun {

namespace {

constexpr int reach = 7;  // the 15×15 window's half
constexpr int side = 2 * reach + 1;
constexpr int rounds = 12;

// Samples an n × n grid of f at (x0 + i, y0 + j) in rows. Inside the frame
// every sample shares one pair of bilinear weights, so they are found once.
template <int n>
void sampleGrid(const greyFrame& f, double x0, double y0, std::array<float, n * n>& out) {
  // The slack leaves room for the right and lower neighbours: at width 640 and n = 15 the last
  // index is at most 638, so i + 1 stays within 639. Other grids go through the clamped at().
  if (!(x0 >= 0 && y0 >= 0 && x0 + (n - 1) <= f.w - 1.001 && y0 + (n - 1) <= f.h - 1.001)) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) out[size_t(j * n + i)] = f.at(x0 + i, y0 + j);
    return;
  }
  const int ix = int(x0), iy = int(y0);
  const float fx = float(x0 - ix), fy = float(y0 - iy);
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  for (int j = 0; j < n; ++j) {
    const float* row = f.p.data() + size_t(iy + j) * size_t(f.w) + size_t(ix);
    const float* below = row + f.w;
    float* o = out.data() + size_t(j * n);
    for (int i = 0; i < n; ++i)
      o[i] = row[i] * w00 + row[i + 1] * w10 + below[i] * w01 + below[i + 1] * w11;
  }
}

}  // namespace

Followed lkPoint(const Pyramid& a, const Pyramid& b, xy point, xy guess) {
  const int top = int(std::min(a.size(), b.size())) - 1;
  if (top < 0) return {};
  // The guess is scaled to the top level: with four levels, a shift of 16 pixels starts as 2.
  const double lead = std::ldexp(1.0, -top);
  double dx = (guess.x - point.x) * lead, dy = (guess.y - point.y) * lead;
  // The window with a ring around it, for the gradients.
  std::array<float, (side + 2) * (side + 2)> ringed;
  std::array<float, side * side> tpl, ix, iy, moved;
  for (int l = top; l >= 0; --l) {
    const greyFrame& A = a[size_t(l)];
    const greyFrame& B = b[size_t(l)];
    const double scale = std::ldexp(1.0, -l);
    const double cx = point.x * scale, cy = point.y * scale;
    sampleGrid<side + 2>(A, cx - reach - 1, cy - reach - 1, ringed);
    double sxx = 0, sxy = 0, syy = 0;
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const size_t k = size_t(j * side + i);
        // The ringed grid is 17 wide and one sample larger on each side, so patch sample (0, 0) is
        // at index 18.
        const size_t r = size_t((j + 1) * (side + 2) + i + 1);
        tpl[k] = ringed[r];
        ix[k] = (ringed[r + 1] - ringed[r - 1]) * 0.5f;
        iy[k] = (ringed[r + side + 2] - ringed[r - side - 2]) * 0.5f;
        sxx += double(ix[k]) * ix[k];
        sxy += double(ix[k]) * iy[k];
        syy += double(iy[k]) * iy[k];
      }
    const double det = sxx * syy - sxy * sxy;
    // A flat patch or a lone straight edge makes the equations unsolvable. A coarse level passes
    // its shift on, still doubled to match the finer pixels; at level 0 the point is lost.
    if (det < 1e-6) {
      if (l == 0) return {};
      dx *= 2;
      dy *= 2;
      continue;
    }
    for (int r = 0; r < rounds; ++r) {
      sampleGrid<side>(B, cx - reach + dx, cy - reach + dy, moved);
      double bx = 0, by = 0;
      for (size_t k = 0; k < tpl.size(); ++k) {
        const double diff = double(tpl[k]) - moved[k];
        bx += ix[k] * diff;
        by += iy[k] * diff;
      }
      // Solves the 2×2 system for the step that best removes the remaining difference.
      const double ux = (syy * bx - sxy * by) / det;
      const double uy = (sxx * by - sxy * bx) / det;
      dx += ux;
      dy += uy;
      // Stops once a step is shorter than 0.01 pixel, as 0.01² is 1e-4.
      if (ux * ux + uy * uy < 1e-4) break;
    }
    if (l > 0) {
      dx *= 2;
      dy *= 2;
    }
  }
  const xy at{point.x + dx, point.y + dy};
  const greyFrame& base = a[0];
  const bool inside = at.x >= 1 && at.x <= base.w - 2 && at.y >= 1 && at.y <= base.h - 2;
  return {inside, at};
}

}  // namespace tulvo::oprun
