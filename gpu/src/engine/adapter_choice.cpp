/*
 * Picks an adapter by its kind and returns its index in the given span, so the caller must look it
 * up in the same list, in the same order. A refusal comes back as an error with a readable reason.
 */
#include "gpu/src/engine/adapter_choice.h"

#include <array>
#include <cstring>

namespace tulvo::gpu {

bool SoftwareMode(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

errs::Result<std::size_t> ChooseAdapter(std::span<const AdapterSeen> adapters, bool software) {
  if (adapters.empty()) return errs::Error("no GPU the editor can use: no Vulkan adapter");
  if (software) {
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      if (adapters[i].type == VK_PHYSICAL_DEVICE_TYPE_CPU) return i;
    }
    return errs::Error("no GPU the editor can use: no software adapter");
  }
  constexpr std::array<VkPhysicalDeviceType, 4> preferred = {
      VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU,
      VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, VK_PHYSICAL_DEVICE_TYPE_OTHER};
  // Kinds outside, adapters inside: rank beats position, and list order only settles ties.
  // {integrated, discrete} gives 1; two discrete ones give 0.
  for (VkPhysicalDeviceType type : preferred) {
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      if (adapters[i].type == type) return i;
    }
  }
  // The empty list was refused at the top, so front() is valid here.
  return errs::Error(adapters.front().name +
                     " draws in software, which the CPU compositor does faster");
}

std::string DeviceTypeName(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return "IntegratedGpu";
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return "DiscreteGpu";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return "VirtualGpu";
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return "Cpu";
    default:
      return "Other";
  }
}

}  // namespace tulvo::gpu
