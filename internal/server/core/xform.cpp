/*
 * Maps a point in 0 to 1 coordinates to the frame, by the matrix if set, else by size, rotation
 * and centre.
 */
#include "internal/server/core/xform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tulvo::core {

std::array<double, 2> Xform::ToFrame(double u, double v) const {
  if (Fwd) {
    const Mat3& m = *Fwd;
    // Keeps the divisor above zero.
    const double w = std::max(m[6] * u + m[7] * v + m[8], 1e-9);
    return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
  }
  const double r = Rot * std::numbers::pi / 180;
  const double x = (u - 0.5) * W, y = (v - 0.5) * H;
  return {Cx + x * std::cos(r) - y * std::sin(r), Cy + x * std::sin(r) + y * std::cos(r)};
}

}  // namespace tulvo::core
