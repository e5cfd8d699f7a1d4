// Bilinear sampling of a picture, pixel (i, j) centred at (i, j).
#pragma once

#include <array>

#include "internal/text/pic.h"

namespace tulvo::text {

// The premultiplied colour at (u, v) into out and true, or false when the
// point lies off the picture (u or v below -1, u above W or v above H). Taps
// outside the picture add nothing, so the border fades to transparent over
// one pixel. To place a picture at origin (ox, oy) and scale k, destination
// pixel (x, y) samples ((x + 0.5 - ox) / k - 0.5, (y + 0.5 - oy) / k - 0.5).
bool Bilinear(const Pic& pic, double u, double v, std::array<float, 4>& out);

}  // namespace tulvo::text
