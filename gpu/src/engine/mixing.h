// The kernels that follow a layer's drawing: mixing it onto the canvas
// and secondary grade nodes (mattes: RenderEngine::matte_pass). Each
// records one pass over w × h.
#pragma once

#include <span>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/recording.h"

namespace tulvo::gpu {

void MixPass(Recording& rec, const Mix& mx, const GpuBuffer& layer, const GpuBuffer& canvas,
             const GpuBuffer& cover);

// Runs sc.n nodes (the first sc.n of `nodes`) over the layer picture.
void SecondPass(Recording& rec, const Sec& sc, std::span<const Node> nodes, const GpuBuffer& lay,
                const GpuBuffer& tables, const GpuBuffer& planes);

}  // namespace tulvo::gpu
