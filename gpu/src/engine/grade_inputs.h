// What the place and `second` kernels read of a layer's grades: the layer
// grade's matrix, wheels, curve, LUT and mask, and the secondary nodes'
// blocks with their packed curves, LUTs and planes, uploaded from the shared file.
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/render_engine.h"
#include "internal/errs/error.h"
#include "internal/gpu/wire/records.h"

namespace tulvo::gpu {

// The floats of one curve: red, green and blue of 1025 samples each.
inline constexpr std::uint64_t curveBytes = 3 * 1025 * 4;

// n³ × 12 for a LUT of n points a side; n below 2 holds no cube, and a LUT
// that does not fit one buffer is refused.
errs::Result<std::uint64_t> LutBytes(const RenderEngine& engine, std::uint32_t n);

struct GradeBuffers {
  const GpuBuffer* curve;
  const GpuBuffer* lut;
  const GpuBuffer* mask;
};

// Fills in the grade and mask fields of pl and uploads the curve, LUT and mask.
errs::Result<GradeBuffers> GradeInputs(RenderEngine& engine, Recording& rec, const wire& request,
                                       const wireLayer& layer, Place& pl);

struct NodeBuffers {
  std::vector<Node> blocks;
  const GpuBuffer* tables;
  const GpuBuffer* planes;
};

errs::Result<NodeBuffers> NodeInputs(RenderEngine& engine, Recording& rec, const wire& request,
                                     const std::vector<wireNode>& nodes);

}  // namespace tulvo::gpu
