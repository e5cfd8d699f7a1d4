/*
 * Rounds asked sizes up to whole steps and replaces a slot's buffer only when the rounded size no
 * longer fits, so repeated requests of similar size allocate nothing.
 */
#include "gpu/src/engine/buffer_slot.h"

#include <algorithm>

namespace tulvo::gpu {

std::uint64_t SlotSize(std::uint64_t asked) {
  std::uint64_t want = std::max<std::uint64_t>(asked, 16);
  // Past the last 256-byte step no buffer could be made anyway.
  if (want > UINT64_MAX - 255) return UINT64_MAX - 255;
  // 300 gives 555 / 256 = 2 steps, so 512 bytes; 0 was raised to 16 above and gives 256.
  return (want + 255) / 256 * 256;
}

const GpuBuffer& BufferSlot::get(Gpu& gpu, std::uint64_t asked) {
  std::uint64_t want = SlotSize(asked);
  if (buffer_.buffer != VK_NULL_HANDLE && buffer_.size >= want) return buffer_;
  gpu.retire(buffer_);
  buffer_ = gpu.make(want, usage_, hostVisible_);
  return buffer_;
}

std::array<BufferSlot, slotCount> makeSlots() {
  constexpr VkBufferUsageFlags storage =
      VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
      VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  // BufferSlot has no default constructor, so a missing entry fails to compile, but two swapped
  // ones do not.
  auto s = [](std::string_view label) { return BufferSlot(label, storage, false); };
  // In the order of Slot.
  return {s("aux"),    s("mplane"),
          s("tables"), s("planes"),
          s("packed"), s("raw"),
          s("tmp"),    s("glo"),
          s("pic"),    s("layer"),
          s("canvas"), s("cover"),
          s("curve"),  s("lut"),
          s("mask"),   BufferSlot("staging", VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)};
}

}  // namespace tulvo::gpu
