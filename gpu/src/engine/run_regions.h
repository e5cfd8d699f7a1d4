// Where a run of layers is laid in one place_run pass each: boxes of the
// canvas that the same layers reach all of, so that no pass runs a layer's
// code (which a CPU-backed driver runs for every lane) where it lands nowhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

struct RunRegion {
  PixelBox box;                       // x0 and x1 multiples of 4
  std::vector<std::uint32_t> layers;  // indices into the run, in order
};

// Disjoint boxes of the w × h canvas (w a multiple of 4) over every quad of
// four pixels some layer's rectangle reaches, each with the layers whose
// rectangles reach its quads. With `empty` the first layer reaches the
// whole canvas: its pass writes the canvas whole.
std::vector<RunRegion> RunRegions(std::span<const PixelBox> rects, std::uint32_t w, std::uint32_t h,
                                  bool empty);

}  // namespace tulvo::gpu
