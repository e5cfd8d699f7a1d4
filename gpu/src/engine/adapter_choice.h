// Which adapter the engine opens, from what the machine offers.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <span>
#include <string>

#include "internal/errs/error.h"

namespace tulvo::gpu {

struct AdapterSeen {
  std::string name;
  VkPhysicalDeviceType type;
};

// Software mode is on only for the exact text "1".
bool SoftwareMode(const char* value);

// Without software mode: the first discrete, else integrated, else virtual,
// else other adapter; a machine with only software adapters is refused,
// since the CPU compositor draws faster. With it: the first software adapter.
errs::Result<std::size_t> ChooseAdapter(std::span<const AdapterSeen> adapters, bool software);

// The names the description gives device kinds.
std::string DeviceTypeName(VkPhysicalDeviceType type);

}  // namespace tulvo::gpu
