// The engine's sixteen named GPU buffers, each only ever replaced by a larger one.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "gpu/src/engine/gpu_buffer.h"

namespace tulvo::gpu {

enum class Slot : std::uint8_t {
  aux,
  mplane,
  tables,
  planes,
  packed,
  raw,
  tmp,
  glo,
  pic,
  layer,
  canvas,
  cover,
  curve,
  lut,
  mask,
  staging,
};
inline constexpr std::size_t slotCount = 16;

// The size a slot holds for an asked size: at least 16, in 256-byte steps.
std::uint64_t SlotSize(std::uint64_t asked);

class BufferSlot {
 public:
  BufferSlot(std::string_view label, VkBufferUsageFlags usage, bool hostVisible)
      : label_(label), usage_(usage), hostVisible_(hostVisible) {}

  // The slot's buffer, at least `asked` bytes. A larger one replaces the old,
  // whose contents are not carried over; the old is released once the
  // request's work is done, since recorded passes may still use it.
  const GpuBuffer& get(Gpu& gpu, std::uint64_t asked);

  std::string_view label() const { return label_; }
  std::uint64_t size() const { return buffer_.size; }
  const GpuBuffer& buffer() const { return buffer_; }
  void release(Gpu& gpu) { gpu.release(buffer_); }

 private:
  std::string_view label_;
  VkBufferUsageFlags usage_;
  bool hostVisible_;
  GpuBuffer buffer_;
};

// The sixteen slots, empty, with their labels and usages.
std::array<BufferSlot, slotCount> makeSlots();

}  // namespace tulvo::gpu
