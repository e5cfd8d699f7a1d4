// Following one point from one frame to the next: pyramidal Lucas-Kanade
// optical flow from a guess.
#pragma once

#include "internal/server/oprun/pyramid.h"

namespace tulvo::oprun {

struct Followed {
  bool found = false;
  xy at;  // in pixels of b's level 0
};

// Where point of a went in b, starting from guess. Not found in a flat patch
// or when it lands within a pixel of a's edge.
Followed lkPoint(const Pyramid& a, const Pyramid& b, xy point, xy guess);

}  // namespace tulvo::oprun
