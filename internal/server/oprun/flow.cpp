#include "internal/server/oprun/flow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tulvo::oprun {

namespace {

constexpr int reach = 7;  // the 15×15 window's half
constexpr int samples = (2 * reach + 1) * (2 * reach + 1);
constexpr int rounds = 12;

}  // namespace

Followed lkPoint(const Pyramid& a, const Pyramid& b, xy point, xy guess) {
  const int top = int(std::min(a.size(), b.size())) - 1;
  if (top < 0) return {};
  const double lead = std::ldexp(1.0, -top);
  double dx = (guess.x - point.x) * lead, dy = (guess.y - point.y) * lead;
  std::array<float, samples> tpl, ix, iy;
  for (int l = top; l >= 0; --l) {
    const greyFrame& A = a[size_t(l)];
    const greyFrame& B = b[size_t(l)];
    const double scale = std::ldexp(1.0, -l);
    const double cx = point.x * scale, cy = point.y * scale;
    double sxx = 0, sxy = 0, syy = 0;
    int k = 0;
    for (int oy = -reach; oy <= reach; ++oy)
      for (int ox = -reach; ox <= reach; ++ox, ++k) {
        const double sx = cx + ox, sy = cy + oy;
        tpl[size_t(k)] = A.at(sx, sy);
        ix[size_t(k)] = (A.at(sx + 1, sy) - A.at(sx - 1, sy)) * 0.5f;
        iy[size_t(k)] = (A.at(sx, sy + 1) - A.at(sx, sy - 1)) * 0.5f;
        sxx += double(ix[size_t(k)]) * ix[size_t(k)];
        sxy += double(ix[size_t(k)]) * iy[size_t(k)];
        syy += double(iy[size_t(k)]) * iy[size_t(k)];
      }
    const double det = sxx * syy - sxy * sxy;
    if (det < 1e-6) {
      if (l == 0) return {};
      dx *= 2;
      dy *= 2;
      continue;
    }
    for (int r = 0; r < rounds; ++r) {
      double bx = 0, by = 0;
      k = 0;
      for (int oy = -reach; oy <= reach; ++oy)
        for (int ox = -reach; ox <= reach; ++ox, ++k) {
          const double diff = double(tpl[size_t(k)]) - B.at(cx + ox + dx, cy + oy + dy);
          bx += ix[size_t(k)] * diff;
          by += iy[size_t(k)] * diff;
        }
      const double ux = (syy * bx - sxy * by) / det;
      const double uy = (sxx * by - sxy * bx) / det;
      dx += ux;
      dy += uy;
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
