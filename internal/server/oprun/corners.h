// Picking corner features (Shi-Tomasi) in a grey frame, and the region test
// that keeps them inside a four-cornered shape.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "internal/server/oprun/grey_frames.h"

namespace tulvo::oprun {

using Quad = std::array<xy, 4>;

// The strongest corners of the frame, visited every second pixel of every
// second row, at most most of them and at most one in each apart × apart
// cell; inside, when set, says which pixels may be taken. Strongest first.
std::vector<xy> corners(const greyFrame& frame, const std::function<bool(xy)>& inside, int most,
                        int apart);

// Whether p lies inside the four corners taken in order (either winding);
// a point on an edge counts as inside.
bool inQuad(xy p, const Quad& q);

}  // namespace tulvo::oprun
