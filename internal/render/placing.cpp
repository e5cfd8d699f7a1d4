/*
 * Works in pixels for the corner arcs and by a remainder for the mirrored folding.
 */
#include "internal/render/placing.h"

#include <algorithm>
#include <cmath>

namespace tulvo::render {

double Corner(double u, double v, double w, double h, double radius, double x0, double y0,
              double x1, double y1) {
  double r = radius * std::min((x1 - x0) * w, (y1 - y0) * h);
  double du = std::min(u - x0, x1 - u) * w;
  if (du >= r) return 1;
  double dv = std::min(v - y0, y1 - v) * h;
  if (dv >= r) return 1;
  // With r = 20 and du = dv = 6 the distance is 19.80, giving 0.70.
  return std::clamp(r - std::hypot(r - du, r - dv) + 0.5, 0.0, 1.0);
}

double Mirror(double v, double lo, double hi) {
  double span = hi - lo;
  if (span <= 0 || (v >= lo && v <= hi)) return v;
  double p = 2 * span;
  double m = std::fmod(v - lo, p);
  // fmod keeps the sign: -0.25 in 0..1 becomes 1.75, then folds to 0.25.
  if (m < 0) m += p;
  return m <= span ? lo + m : lo + p - m;
}

}  // namespace tulvo::render
