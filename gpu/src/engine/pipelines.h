// The compute kernels: their bindings, descriptor-set layouts and pipelines.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tulvo::gpu {

// In the order the pipelines are built.
enum class Kernel : std::uint8_t { unpack, under, place, mix, unyuv, pack, matte, second };
inline constexpr std::size_t kernelCount = 8;

// How a binding is filled: a buffer bound whole, or a parameter block
// written into the request's arena (a uniform, or a storage block).
enum class BindKind : std::uint8_t { buffer, uniformBlock, storageBlock };

struct KernelShape {
  std::string_view name;
  std::vector<BindKind> bindings;  // in binding order, all in set 0
};

const KernelShape& shapeOf(Kernel k);

class Pipelines {
 public:
  // Builds every kernel's pipeline; a module or pipeline the device refuses is fatal.
  explicit Pipelines(VkDevice device);
  Pipelines(const Pipelines&) = delete;
  Pipelines& operator=(const Pipelines&) = delete;
  ~Pipelines();

  VkPipeline pipeline(Kernel k) const { return pipelines_[index(k)]; }
  VkPipelineLayout layout(Kernel k) const { return layouts_[index(k)]; }
  VkDescriptorSetLayout setLayout(Kernel k) const { return setLayouts_[index(k)]; }

 private:
  static std::size_t index(Kernel k) { return static_cast<std::size_t>(k); }

  VkDevice device_;
  std::array<VkDescriptorSetLayout, kernelCount> setLayouts_{};
  std::array<VkPipelineLayout, kernelCount> layouts_{};
  std::array<VkPipeline, kernelCount> pipelines_{};
};

}  // namespace tulvo::gpu
