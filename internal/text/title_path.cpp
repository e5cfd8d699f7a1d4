/*
 * Turns path points into a polyline and finds the spot at a given distance along it. layPath
 * samples the curve and records the running length at each sample; pathLine::at searches those
 * lengths and interpolates between two neighbouring samples. Each added step is a hypot, so the
 * lengths do not decrease, which the binary search relies on.
 */
#include "internal/text/title_path.h"

#include <algorithm>
#include <cmath>

namespace tulvo::text {

pathSpot pathLine::at(double d) const {
  // Written to be false for a NaN distance too.
  if (!(d >= 0 && d <= length) || xy.size() < 2) return {};
  auto first = std::lower_bound(dist.begin(), dist.end(), d);
  // Distance 0 finds sample 0, so the clamp moves it to 1 to leave a sample before it. A zero seg
  // can arise only there, when the first two samples coincide.
  const std::size_t i =
      std::clamp<std::size_t>(static_cast<std::size_t>(first - dist.begin()), 1, xy.size() - 1);
  const double seg = dist[i] - dist[i - 1];
  if (seg <= 0) return {.x = xy[i - 1][0], .y = xy[i - 1][1], .on = true};
  const double u = (d - dist[i - 1]) / seg;
  const double ex = xy[i][0] - xy[i - 1][0], ey = xy[i][1] - xy[i - 1][1];
  return {.x = xy[i - 1][0] + u * ex,
          .y = xy[i - 1][1] + u * ey,
          .tx = ex / seg,
          .ty = ey / seg,
          .on = true};
}

pathLine layPath(const std::vector<engine::Point>& points, double w, double h) {
  pathLine line;
  if (points.empty()) return line;
  std::vector<std::array<double, 2>> p;
  p.reserve(points.size());
  for (const auto& q : points) p.push_back({q[0] * w, q[1] * h});
  const std::size_t c = p.size();
  auto add = [&](double x, double y) {
    if (!line.xy.empty()) {
      const auto& last = line.xy.back();
      line.length += std::hypot(x - last[0], y - last[1]);
    }
    line.xy.push_back({x, y});
    line.dist.push_back(line.length);
  };
  constexpr int samples = 48;
  for (std::size_t j = 0; j + 1 < c; ++j) {
    const auto& p0 = p[j == 0 ? 0 : j - 1];
    const auto& p1 = p[j];
    const auto& p2 = p[j + 1];
    const auto& p3 = p[std::min(j + 2, c - 1)];
    // t stops short of 1 because that point is the next segment's t = 0 or the final add below:
    // three points give 2 × 48 + 1 = 97 samples.
    for (int k = 0; k < samples; ++k) {
      const double t = static_cast<double>(k) / samples, t2 = t * t, t3 = t2 * t;
      std::array<double, 2> at{};
      for (int a = 0; a < 2; ++a)
        at[a] = 0.5 * (2 * p1[a] + (p2[a] - p0[a]) * t +
                       (2 * p0[a] - 5 * p1[a] + 4 * p2[a] - p3[a]) * t2 +
                       (3 * p1[a] - p0[a] - 3 * p2[a] + p3[a]) * t3);
      add(at[0], at[1]);
    }
  }
  add(p.back()[0], p.back()[1]);
  return line;
}

}  // namespace tulvo::text
