/*
 * Names Vulkan results for messages and ends the process on a failed call, with the name as the
 * printed reason.
 */
#include "gpu/src/engine/vk_check.h"

#include <cstdio>
#include <cstdlib>

namespace tulvo::gpu {

std::string ResultText(VkResult result) {
  switch (result) {
// Case label and text come from one argument, so a name cannot stand beside the wrong value.
#define TULVO_VK_RESULT(name) \
  case name:                  \
    return #name;
    TULVO_VK_RESULT(VK_SUCCESS)
    TULVO_VK_RESULT(VK_NOT_READY)
    TULVO_VK_RESULT(VK_TIMEOUT)
    TULVO_VK_RESULT(VK_INCOMPLETE)
    TULVO_VK_RESULT(VK_ERROR_OUT_OF_HOST_MEMORY)
    TULVO_VK_RESULT(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    TULVO_VK_RESULT(VK_ERROR_INITIALIZATION_FAILED)
    TULVO_VK_RESULT(VK_ERROR_DEVICE_LOST)
    TULVO_VK_RESULT(VK_ERROR_MEMORY_MAP_FAILED)
    TULVO_VK_RESULT(VK_ERROR_LAYER_NOT_PRESENT)
    TULVO_VK_RESULT(VK_ERROR_EXTENSION_NOT_PRESENT)
    TULVO_VK_RESULT(VK_ERROR_FEATURE_NOT_PRESENT)
    TULVO_VK_RESULT(VK_ERROR_INCOMPATIBLE_DRIVER)
    TULVO_VK_RESULT(VK_ERROR_TOO_MANY_OBJECTS)
    TULVO_VK_RESULT(VK_ERROR_FORMAT_NOT_SUPPORTED)
    TULVO_VK_RESULT(VK_ERROR_FRAGMENTED_POOL)
    TULVO_VK_RESULT(VK_ERROR_OUT_OF_POOL_MEMORY)
    TULVO_VK_RESULT(VK_ERROR_UNKNOWN)
#undef TULVO_VK_RESULT
    default:
      // A result outside the list keeps its number: VK_EVENT_SET gives "VkResult 3".
      return "VkResult " + std::to_string(static_cast<int>(result));
  }
}

void Fatal(const std::string& what, VkResult result) {
  std::fprintf(stderr, "gpu: %s: %s\n", what.c_str(), ResultText(result).c_str());
  std::fflush(stderr);
  // _Exit skips static destructors and atexit handlers, which could still call into the failed
  // driver. It need not flush streams either, hence the flush before it.
  std::_Exit(3);
}

}  // namespace tulvo::gpu
