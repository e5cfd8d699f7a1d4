// The GPU context all native viewers of the process share, made once: the
// device and queue, the frame-and-placement binding layout and one
// pipeline per drawing format and fitting.
#pragma once

#include <vulkan/vulkan.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "internal/errs/error.h"

namespace tulvo::shell {

// The forms a viewer draws in, in the order one is chosen.
enum class ViewFormat { Rgb10a2Unorm, Bgra8Unorm, Rgba8Unorm };

const char* FormatName(ViewFormat f);
VkFormat VulkanFormat(ViewFormat f);
// The first of the three forms that the offered ones hold, their order aside.
std::optional<ViewFormat> ChooseFormat(std::span<const ViewFormat> offered);

// The API's name for a result.
std::string ResultText(VkResult r);

struct ViewerGpu {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice adapter = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t family = 0;
  VkDescriptorSetLayout bindings = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory{};
  std::mutex queueMu;  // the queue is shared by every render thread

  // The cached pipeline drawing into f, made on the first ask; an exact one
  // draws a frame of the target's own size pixel for pixel.
  errs::Result<VkPipeline> Pipeline(ViewFormat f, bool exact);
  // A memory kind of the allowed ones with the flags, if any.
  std::optional<uint32_t> MemoryType(uint32_t allowed, VkMemoryPropertyFlags need) const;

 private:
  std::mutex pipelinesMu;
  std::map<std::pair<ViewFormat, bool>, VkPipeline> pipelines;
};

// The process's one context, made at the first call; a failure to make it
// is final and every call gives the same text.
errs::Result<std::shared_ptr<ViewerGpu>> viewer_gpu();

}  // namespace tulvo::shell
