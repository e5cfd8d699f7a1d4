/*
 * Makes Vulkan buffers, each bound to a memory allocation of its own, and frees them. Buffers come
 * either from fresh device memory or from memory the host already has. The first way treats
 * failure as fatal through Check and Fatal, while importing answers with an empty buffer, so its
 * caller must test the result. A buffer that submitted work may still use goes through a waiting
 * list, which is emptied after the fence wait.
 */
#include "gpu/src/engine/gpu_buffer.h"

#include <algorithm>
#include <cstdint>

#include "gpu/src/engine/vk_check.h"

namespace tulvo::gpu {

Gpu::Gpu(VkPhysicalDevice physical, VkDevice device, std::uint64_t hostAlignment)
    : device_(device), hostAlignment_(hostAlignment) {
  vkGetPhysicalDeviceMemoryProperties(physical, &memory_);
  // The extension's function has to be looked up on the device. With alignment 0 the pointer stays
  // null, and import then returns before it divides by the alignment.
  if (hostAlignment_ != 0) {
    hostProperties_ = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
        vkGetDeviceProcAddr(device_, "vkGetMemoryHostPointerPropertiesEXT"));
  }
}

GpuBuffer Gpu::import(void* host, std::uint64_t size, VkBufferUsageFlags usage) {
  constexpr auto kind = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
  if (hostProperties_ == nullptr || host == nullptr || size == 0 ||
      reinterpret_cast<std::uintptr_t>(host) % hostAlignment_ != 0)
    return {};
  // With an alignment of 4096, 5000 bytes become 8192. The whole rounded range is imported, so the
  // host's memory must be mapped up to there.
  std::uint64_t rounded = (size + hostAlignment_ - 1) / hostAlignment_ * hostAlignment_;
  VkMemoryHostPointerPropertiesEXT props{.sType =
                                             VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT};
  if (hostProperties_(device_, kind, host, &props) != VK_SUCCESS) return {};
  VkExternalMemoryBufferCreateInfo external{
      .sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO, .handleTypes = kind};
  VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                          .pNext = &external,
                          .size = rounded,
                          .usage = usage,
                          .sharingMode = VK_SHARING_MODE_EXCLUSIVE};
  // size keeps the bytes asked for, not the rounded size.
  GpuBuffer out{.size = size, .mapped = host};
  if (vkCreateBuffer(device_, &info, nullptr, &out.buffer) != VK_SUCCESS) return {};
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(device_, out.buffer, &needs);
  // The memory type must suit both the buffer and the host pointer; the loop takes the lowest one
  // that does.
  std::uint32_t allowed = needs.memoryTypeBits & props.memoryTypeBits;
  std::uint32_t type = 0;
  while (type < memory_.memoryTypeCount && !(allowed & (1u << type))) ++type;
  VkImportMemoryHostPointerInfoEXT from{
      .sType = VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT,
      .handleType = kind,
      .pHostPointer = host};
  VkMemoryAllocateInfo alloc{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                             .pNext = &from,
                             .allocationSize = std::max(rounded, needs.size),
                             .memoryTypeIndex = type};
  // Needing more than the rounded size would reach past the host's range, so that counts as a
  // failure too. No memory is held yet, hence only the buffer is destroyed.
  if (type == memory_.memoryTypeCount || needs.size > rounded ||
      vkAllocateMemory(device_, &alloc, nullptr, &out.memory) != VK_SUCCESS) {
    vkDestroyBuffer(device_, out.buffer, nullptr);
    return {};
  }
  if (vkBindBufferMemory(device_, out.buffer, out.memory, 0) != VK_SUCCESS) {
    release(out);
    return {};
  }
  return out;
}

std::uint32_t Gpu::memoryType(std::uint32_t allowed, bool hostVisible) const {
  // Host-visible memory must also be coherent: uploads and read-backs are
  // never flushed by hand. Device memory prefers device-local, then any.
  VkMemoryPropertyFlags need =
      hostVisible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT : 0;
  VkMemoryPropertyFlags prefer =
      hostVisible ? VK_MEMORY_PROPERTY_HOST_CACHED_BIT : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  // The first type that meets the needs is remembered while the search goes on for one that also
  // has the preferred flags.
  std::uint32_t found = UINT32_MAX;
  for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
    if (!(allowed & (1u << i))) continue;
    VkMemoryPropertyFlags flags = memory_.memoryTypes[i].propertyFlags;
    if ((flags & need) != need) continue;
    if ((flags & prefer) == prefer) return i;
    if (found == UINT32_MAX) found = i;
  }
  if (found == UINT32_MAX) Fatal("no memory kind for a buffer", VK_ERROR_OUT_OF_DEVICE_MEMORY);
  return found;
}

// The allocation uses the size Vulkan reports, which may exceed the `size` recorded in the result.
// Host-visible memory stays mapped until it is freed.
GpuBuffer Gpu::make(std::uint64_t size, VkBufferUsageFlags usage, bool hostVisible) {
  GpuBuffer out;
  out.size = size;
  VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                          .size = size,
                          .usage = usage,
                          .sharingMode = VK_SHARING_MODE_EXCLUSIVE};
  Check(vkCreateBuffer(device_, &info, nullptr, &out.buffer), "making a buffer");
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(device_, out.buffer, &needs);
  VkMemoryAllocateInfo alloc{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                             .allocationSize = needs.size,
                             .memoryTypeIndex = memoryType(needs.memoryTypeBits, hostVisible)};
  Check(vkAllocateMemory(device_, &alloc, nullptr, &out.memory), "allocating buffer memory");
  Check(vkBindBufferMemory(device_, out.buffer, out.memory, 0), "binding buffer memory");
  if (hostVisible)
    Check(vkMapMemory(device_, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped), "mapping a buffer");
  return out;
}

// Takes a copy of the handles, so the caller must drop its own and not release them as well. Empty
// buffers are skipped.
void Gpu::retire(GpuBuffer buffer) {
  if (buffer.buffer != VK_NULL_HANDLE) retired_.push_back(buffer);
}

// Resetting the caller's struct makes a second release do nothing. For an imported buffer this
// ends the import; the bytes still belong to the host.
void Gpu::release(GpuBuffer& buffer) {
  if (buffer.buffer == VK_NULL_HANDLE) return;
  vkDestroyBuffer(device_, buffer.buffer, nullptr);
  vkFreeMemory(device_, buffer.memory, nullptr);
  buffer = GpuBuffer{};
}

void Gpu::releaseRetired() {
  for (GpuBuffer& b : retired_) release(b);
  retired_.clear();
}

}  // namespace tulvo::gpu
