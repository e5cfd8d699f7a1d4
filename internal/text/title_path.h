// The path a title's text follows, sampled in pixels.
#pragma once

#include <array>
#include <vector>

#include "internal/engine/model/look.h"

namespace tulvo::text {

// Where a distance along a path lands.
struct pathSpot {
  double x = 0, y = 0;
  double tx = 1, ty = 0;  // the unit tangent
  bool on = false;        // false when the distance lies off the line
};

struct pathLine {
  std::vector<std::array<double, 2>> xy;  // the sampled curve, in pixels
  std::vector<double> dist;               // running length at each point
  double length = 0;

  pathSpot at(double d) const;
};

// The points, as shares of a w × h picture, joined by a uniform Catmull-Rom
// curve through each of them, 48 samples a segment.
pathLine layPath(const std::vector<engine::Point>& points, double w, double h);

}  // namespace tulvo::text
