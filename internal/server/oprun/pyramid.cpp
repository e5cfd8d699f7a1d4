/*
 * Builds each level by halving the one before; a 160 x 90 frame stops at three, 40 wide.
 */
#include "internal/server/oprun/pyramid.h"

namespace tulvo::oprun {

Pyramid pyramid(greyFrame frame) {
  Pyramid levels;
  levels.reserve(4);
  levels.push_back(std::move(frame));
  while (levels.size() < 4 && levels.back().w > 40 && levels.back().h > 40)
    levels.push_back(levels.back().half());
  return levels;
}

}  // namespace tulvo::oprun
