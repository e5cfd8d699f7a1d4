/*
 * Looks up a pixel format by name and records the pass that packs the canvas into it, rounding up
 * to whole work items.
 */
#include "gpu/src/engine/pack.h"

#include <algorithm>

#include "gpu/src/engine/blocks.h"

namespace tulvo::gpu {

std::optional<PackForm> PackFormOf(std::string_view name) {
  // Items are sized to fill whole 32-bit words: four pixels of 3 bytes make 12.
  if (name == "rgb24") return PackForm{0, 3, 4, 12};
  if (name == "rgb48le") return PackForm{1, 6, 2, 12};
  if (name == "rgba64le") return PackForm{2, 8, 1, 8};
  return std::nullopt;
}

const GpuBuffer& PackPass(RenderEngine& engine, Recording& rec, std::uint32_t n,
                          const PackForm& form, const GpuBuffer& canvas, const GpuBuffer& cover) {
  std::uint32_t groups = n / form.groupPixels + (n % form.groupPixels != 0 ? 1 : 0);
  // At most 2^32 items of 12 bytes: no overflow in 64 bits.
  const GpuBuffer& packed = engine.Take(Slot::packed, std::uint64_t{groups} * form.groupBytes);
  if (groups == 0) return packed;
  std::uint32_t total = groups / 256 + (groups % 256 != 0 ? 1 : 0);
  // Vulkan guarantees only 65535 workgroups a dimension, so longer runs spill into y: 16777216
  // groups become 65535 × 257.
  std::uint32_t x = std::min<std::uint32_t>(total, 65535);
  std::uint32_t y = total / x + (total % x != 0 ? 1 : 0);
  Pk pk{.n = n, .kind = form.kind, .groups = groups};
  rec.Run(Kernel::pack, {canvas, cover, packed, Bind::block(pk)}, x, y);
  return packed;
}

}  // namespace tulvo::gpu
