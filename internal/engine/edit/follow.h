// Keeping a tracked subject in the middle of the frame.
#pragma once

#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"

namespace tulvo::engine {

// Sets the layer's scale and writes "x" and "y" keys every third clip frame
// and on the last, so the subject of path (source frames and positions from
// -0.5 to 0.5 across the source picture) sits in the middle without the
// picture uncovering an edge. pw and ph are the source picture's width and
// height as parts of the frame's at scale 1. An empty path changes nothing.
void follow(Clip& c, std::vector<PathPoint> path, double scale, double pw, double ph);

}  // namespace tulvo::engine
