// The kernels that follow a layer's drawing: mixing it onto the canvas
// and secondary grade nodes (mattes: RenderEngine::matte_pass). Each
// records one pass over the box of w × h given, or all of it: a layer is
// zero outside its rectangle, where these passes change nothing.
#pragma once

#include <optional>
#include <span>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

// The mix kernel's features that the block turns on.
std::uint32_t MixFeatures(const Mix& mx);

void MixPass(Recording& rec, const Mix& mx, const GpuBuffer& layer, const Bind& canvas,
             const Bind& cover, std::optional<PixelBox> box = std::nullopt);

// Runs sc.n nodes (the first sc.n of `nodes`) over the layer picture.
void SecondPass(Recording& rec, const Sec& sc, std::span<const Node> nodes, const GpuBuffer& lay,
                const GpuBuffer& tables, const GpuBuffer& planes,
                std::optional<PixelBox> box = std::nullopt);

}  // namespace tulvo::gpu
