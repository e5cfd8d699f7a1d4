// The blur effects of a clip's chain: a Gaussian blur and a zoom blur toward
// the frame's centre.
#pragma once

#include "internal/engine/model/look.h"

namespace tulvo::render {

// Blurs the w × h premultiplied RGBA picture in place with sigma 2.5 % of
// its height times the amount b; the effect's fields are not read.
void blur(float* pic, int w, int h, const engine::Effect& e, double b);

// Averages each pixel with samples reaching toward the centre over `by` of
// its distance from it (the chain hands by = 0.25 × the amount): one sample
// for every two pixels of the reach along the longer side, 4 to 32 of them.
void zoomBlur(float* pic, int w, int h, double by);

}  // namespace tulvo::render
