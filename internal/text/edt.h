// The distance of every pixel of a coverage plane to the nearest covered one.
#pragma once

#include <vector>

namespace tulvo::text {

// The exact Euclidean distance transform of the w × h plane (rows from the
// top): each answer is the distance in pixels to the nearest pixel whose
// coverage is 0.5 or more, 0 on such pixels, and 1e10 everywhere when there
// are none.
std::vector<float> edt(const std::vector<float>& coverage, int w, int h);

}  // namespace tulvo::text
