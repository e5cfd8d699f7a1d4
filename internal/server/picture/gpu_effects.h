// A clip's picture effects as the GPU helper's effect records.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::picture {

// The effects of clip c drawn at timeline frame f on a W × H canvas, each
// amount read at clip frame o: one record for the first effect of each kind
// whose amount is above 0, in the CPU chain's fixed order, a key's matte
// refinements after it. Fill blur, echo and trail are the layer's own
// records; the kinds that move the placements need none.
std::vector<gpu::FX> FxOf(const engine::Clip& c, int64_t f, int W, int H, double o);

}  // namespace tulvo::picture
