// A Gaussian-like blur of one float plane as three box passes each way, so
// its cost does not grow with sigma.
#pragma once

#include <array>

namespace tulvo::text {

// The three box radii whose passes approximate a Gaussian of this sigma.
std::array<int, 3> BoxesFor(double sigma);

// Blurs the w × h plane in place; a sigma below 0.5 leaves it as it is.
// Beyond the edges the edge value repeats.
void BlurPlane(float* plane, int w, int h, double sigma);

}  // namespace tulvo::text
