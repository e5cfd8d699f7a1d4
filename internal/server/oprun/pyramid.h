// Image pyramids of grey frames for coarse-to-fine optical flow.
#pragma once

#include <vector>

#include "internal/server/oprun/grey_frames.h"

namespace tulvo::oprun {

// Level 0 is the frame itself, each further level half the last; at most
// four levels, halving only while the last is more than 40 pixels each way.
using Pyramid = std::vector<greyFrame>;

Pyramid pyramid(greyFrame frame);

}  // namespace tulvo::oprun
