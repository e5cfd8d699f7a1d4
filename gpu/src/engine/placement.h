// The placement kernels: the canvas so far as a picture ("under"), and a
// picture drawn into the layer buffer through its placements ("place").
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/render_engine.h"
#include "internal/errs/error.h"

namespace tulvo::gpu {

// At most this many placements are drawn in one pass.
inline constexpr std::size_t maxPlacements = 32;

// One placement's block: a rotation by rot degrees about (cx, cy) of a
// w × h box, or, with inv, the inverse homography (row-major) instead.
Xf PlacementOf(float w, float h, float cx, float cy, float rot,
               const std::array<float, 9>* inv = nullptr);

// The place kernel's features that the block and its placements turn on.
std::uint32_t PlaceFeatures(const Place& pl, std::span<const Xf> xs, bool below);

// Makes "pic" (un.w × un.h pixels) from the canvas and its coverage.
errs::Status UnderPass(RenderEngine& engine, Recording& rec, const Under& un,
                       const GpuBuffer& canvas, const GpuBuffer& cover);

}  // namespace tulvo::gpu
