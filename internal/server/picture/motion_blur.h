// The placements a moving layer is drawn with under a "motion_blur" effect.
#pragma once

#include <vector>

#include "internal/engine/model/records.h"
#include "internal/server/picture/placement.h"

namespace tulvo::picture {

// here alone, unless clip c has a "motion_blur" effect whose shutter (its
// amount, in frames) is above 0 at clip frame o and its placement moves:
// then samples spread evenly over the shutter, one per 4 pixels the layer
// moves in it, at most 32 (8 with a homography, whose samples cost more).
// W × H is the frame, fw × fh the picture fitted into it.
std::vector<Xform> blurSamples(const engine::Clip& c, double o, double fps, double W, double H,
                               double fw, double fh, const Xform& here);

}  // namespace tulvo::picture
