// Packing the float canvas into 8- or 16-bit pixel bytes on the GPU.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gpu/src/engine/recording.h"
#include "gpu/src/engine/render_engine.h"

namespace tulvo::gpu {

struct PackForm {
  std::uint32_t kind;         // Pk's kind
  std::uint32_t pixelBytes;   // bytes a pixel in the result
  std::uint32_t groupPixels;  // pixels a work item
  std::uint32_t groupBytes;   // bytes a work item writes
};

// "rgb24", "rgb48le" or "rgba64le"; none for any other text.
std::optional<PackForm> PackFormOf(std::string_view name);

// Packs n canvas pixels (with their coverage for "rgba64le") into the
// "packed" slot, which it returns; nothing is recorded for n of 0.
const GpuBuffer& PackPass(RenderEngine& engine, Recording& rec, std::uint32_t n,
                          const PackForm& form, const GpuBuffer& canvas, const GpuBuffer& cover);

}  // namespace tulvo::gpu
