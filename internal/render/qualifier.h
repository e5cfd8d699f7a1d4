// The HSL qualifier of a secondary grade.
#pragma once

#include "internal/engine/model/look.h"

namespace tulvo::render {

// How much (r, g, b) lies in the qualifier's hue, saturation and luma
// ranges, 0..1; each bound fades over the softness outside it, and a bound
// of 0 is no bound.
float Qualified(const engine::Qualifier& q, float r, float g, float b);

}  // namespace tulvo::render
