// Vulkan results as text, and the end of the process on a failure the GPU
// API gives no way back from.
#pragma once

#include <vulkan/vulkan.h>

#include <string>

namespace tulvo::gpu {

// The API's name for a result ("VK_ERROR_DEVICE_LOST").
std::string ResultText(VkResult result);

// Prints "gpu: <what>: <reason>" on standard error and ends the process with
// status 3, without a reply: the backend sees the pipe close.
[[noreturn]] void Fatal(const std::string& what, VkResult result);

// Fatal() unless the call succeeded.
inline void Check(VkResult result, const char* what) {
  if (result != VK_SUCCESS) Fatal(what, result);
}

}  // namespace tulvo::gpu
