// Anti-aliased polygon coverage, for mask shapes.
#pragma once

#include <vector>

namespace tulvo::render {

// Adds the coverage of the closed polygon xy (x0, y0, x1, y1, … in pixels)
// into the w × h plane by the even-odd rule, four sub-scanlines a row; the
// caller clears the plane.
void RasterPoly(float* plane, int w, int h, const std::vector<double>& xy);

// Adds weight times the covered part of each pixel of the row from a to b.
void spanCover(float* row, int w, double a, double b, float weight);

}  // namespace tulvo::render
