// A Vulkan buffer with its own memory, and the device it lives on.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace tulvo::gpu {

struct GpuBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint64_t size = 0;
  // The host's view of the memory when it is host-visible, else null.
  void* mapped = nullptr;
};

// What buffers are made with: the device, its memory kinds and the buffers
// waiting to be released once the work that may still use them is done.
class Gpu {
 public:
  // hostAlignment is the device's alignment for imported host memory, 0
  // when it cannot import any.
  Gpu(VkPhysicalDevice physical, VkDevice device, std::uint64_t hostAlignment = 0);

  VkDevice device() const { return device_; }

  // A buffer of exactly `size` bytes; host-visible memory is mapped.
  GpuBuffer make(std::uint64_t size, VkBufferUsageFlags usage, bool hostVisible);
  // A buffer over the host's bytes [host, host + size) (host aligned,
  // size rounded up to the alignment within the same pages), so kernels
  // read and write them in place; empty when the device cannot.
  GpuBuffer import(void* host, std::uint64_t size, VkBufferUsageFlags usage);
  // Released when the current request's work has finished (retire), or at once (release).
  void retire(GpuBuffer buffer);
  void release(GpuBuffer& buffer);
  // After the fence wait: nothing submitted can use the retired buffers now.
  void releaseRetired();

 private:
  std::uint32_t memoryType(std::uint32_t allowed, bool hostVisible) const;

  VkDevice device_;
  std::uint64_t hostAlignment_;
  PFN_vkGetMemoryHostPointerPropertiesEXT hostProperties_ = nullptr;
  VkPhysicalDeviceMemoryProperties memory_{};
  std::vector<GpuBuffer> retired_;
};

}  // namespace tulvo::gpu
