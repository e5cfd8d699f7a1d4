// A clip's or a grade node's masks as one coverage plane at frame size.
#pragma once

#include <span>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/server/core/xform.h"

namespace tulvo::picture {

// W × H values in 0..1, rows from the top: the masks' outlines placed by
// placement and combined in order by their modes. keyed reads the clip's
// mask keys at clip frame f; ar is the picture's aspect ratio.
std::vector<float> MaskPlane(std::span<const engine::Mask> masks, const engine::Clip& clip,
                             const core::Xform& placement, int W, int H, bool keyed, double f,
                             double ar);

}  // namespace tulvo::picture
