// The one engine object of the GPU helper: the chosen adapter, its device and
// compute queue, the kernels' pipelines, the named buffer slots and the work
// of the request being recorded.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "gpu/src/engine/blocks.h"
#include "gpu/src/engine/buffer_slot.h"
#include "gpu/src/engine/gpu_buffer.h"
#include "gpu/src/engine/pipelines.h"
#include "gpu/src/engine/recording.h"
#include "internal/errs/error.h"

namespace tulvo::gpu {

// What `hello` and `info` tell of the device.
struct Description {
  std::string adapter, backend, device_type;
  std::uint64_t max_buffer = 0;
};

class RenderEngine {
 public:
  // Opens the adapter TULVO_GPU_SOFTWARE allows and builds every pipeline;
  // the error is the start-up failure line's message.
  static errs::Result<std::unique_ptr<RenderEngine>> make();
  RenderEngine(const RenderEngine&) = delete;
  RenderEngine& operator=(const RenderEngine&) = delete;
  ~RenderEngine();

  const Description& info() const { return description_; }
  // The largest storage binding, the bound on a frame's w × h × 16 bytes.
  std::uint64_t MaxBuffer() const { return description_.max_buffer; }

  // The slot's buffer, grown to at least `asked` bytes.
  const GpuBuffer& Take(Slot s, std::uint64_t asked);
  const BufferSlot& SlotState(Slot s) const { return slots_[static_cast<std::size_t>(s)]; }

  // A new command buffer of the current request; submit it once recorded.
  Recording Record();
  void Submit(Recording& recording);
  // The request's one fence wait. Afterwards "staging" holds what was copied into it.
  void Finish();
  // The first n bytes of "staging" (n within its size), valid until it grows.
  std::span<const std::byte> Staged(std::uint64_t n) const;

  // Draws pic into lay through the first 32 placements over pl.rect (pl.n
  // is set here); records nothing without placements or with an empty rect.
  void place_pass(Recording& rec, Place pl, std::span<const Xf> xs, const GpuBuffer& pic,
                  const GpuBuffer& lay, const GpuBuffer& curve, const GpuBuffer& lut,
                  const GpuBuffer& mask);
  // kind 0 makes the plane from the matte source in lay; any other kind
  // multiplies lay by the plane.
  void matte_pass(Recording& rec, const GpuBuffer& lay, const GpuBuffer& plane, const Matte& mt);

 private:
  RenderEngine();

  VkInstance instance_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  std::uint32_t family_ = 0;
  VkPhysicalDeviceLimits limits_{};
  Description description_;
  std::unique_ptr<Gpu> gpu_;
  std::unique_ptr<Pipelines> pipelines_;
  std::array<BufferSlot, slotCount> slots_;
  std::unique_ptr<Work> work_;
};

}  // namespace tulvo::gpu
