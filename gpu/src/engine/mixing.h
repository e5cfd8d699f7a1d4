// The kernels that follow a layer's drawing: mixing it onto the canvas,
// track mattes and secondary grade nodes. Each records one pass over w × h.
#pragma once

#include <span>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/recording.h"

namespace tulvo::gpu {

void mixPass(Recording& rec, const Mix& mx, const GpuBuffer& layer, const GpuBuffer& canvas,
             const GpuBuffer& cover);

// kind 0 makes the plane from the layer buffer's matte source; any other
// kind multiplies the layer buffer by it.
void mattePass(Recording& rec, const Matte& mt, const GpuBuffer& lay, const GpuBuffer& plane);

// Runs sc.n nodes (the first sc.n of `nodes`) over the layer picture.
void secondPass(Recording& rec, const Sec& sc, std::span<const Node> nodes, const GpuBuffer& lay,
                const GpuBuffer& tables, const GpuBuffer& planes);

}  // namespace tulvo::gpu
