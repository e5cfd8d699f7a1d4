// The placement kernels: the canvas so far as a picture ("under"), a
// picture drawn into the layer buffer through its placements ("place"), or
// placed and mixed onto the canvas at once ("place_mix").
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/render_engine.h"
#include "internal/errs/error.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

// At most this many placements are drawn in one pass.
inline constexpr std::size_t maxPlacements = 32;

// One placement's block: a rotation by rot degrees about (cx, cy) of a
// w × h box, or, with inv, the inverse homography (row-major) instead.
Xf PlacementOf(float w, float h, float cx, float cy, float rot,
               const std::array<float, 9>* inv = nullptr);

// The block of a request's placement; one that is not a finite box of some
// size lands nowhere.
Xf XfOf(const wireXf& x);

// The part of the layer's rectangle on the w × h canvas that its picture can
// land on. The rectangle keeps a pixel to spare for the bilinear taps; for
// one upright placement the pixels that find a texel are known, and a run
// of neighbouring layers needs no boxes of its own where their spares meet.
PixelBox Reach(const wireLayer& layer, std::uint32_t w, std::uint32_t h);

// The place kernel's features that the block and its placements turn on.
std::uint32_t PlaceFeatures(const Place& pl, std::span<const Xf> xs, bool below);

// The place_mix kernel's features: the place kernel's for the block and
// placements, the mix kernel's for mx, and placeMixEmpty with `empty`.
std::uint32_t PlaceMixFeatures(const Place& pl, std::span<const Xf> xs, const Mix& mx, bool empty);

// Whether place_mix can lay a layer on a w × h canvas: a quad of pixels
// spans at most two rows, and the rows fit one dispatch.
bool PlaceMixFits(std::uint32_t w, std::uint32_t h);

// Places pic through the first 32 placements over pl.rect (pl.n is set
// here) and lays it onto the canvas by mx; records nothing without
// placements, or with an empty rect unless `empty`. With `empty` the canvas
// so far is taken as zero and written whole.
void PlaceMixPass(Recording& rec, Place pl, std::span<const Xf> xs, const Bind& pic,
                  const GpuBuffer& curve, const GpuBuffer& lut, const GpuBuffer& mask,
                  const Mix& mx, const Bind& canvas, const Bind& cover, bool empty);

// Makes "pic" (un.w × un.h pixels) from the canvas and its coverage.
errs::Status UnderPass(RenderEngine& engine, Recording& rec, const Under& un, const Bind& canvas,
                       const Bind& cover);

}  // namespace tulvo::gpu
