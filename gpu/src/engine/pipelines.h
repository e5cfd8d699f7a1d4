// The compute kernels: their bindings, descriptor-set layouts and pipelines.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvo::gpu {

// In the order the pipelines are built.
enum class Kernel : std::uint8_t {
  unpack,
  under,
  place,
  mix,
  box,
  fxpix,
  unyuv,
  pack,
  matte,
  second,
  place_mix,
  place_run
};
inline constexpr std::size_t kernelCount = 12;

// How a binding is filled: a buffer bound whole, a parameter block written
// into the request's arena (a uniform, or a storage block), or a buffer read
// as texels of four floats or of one. A CPU-backed driver gathers texel reads
// across lanes; it reads a storage buffer lane by lane.
// words: a buffer read as texels of four 32-bit unsigned words.
enum class BindKind : std::uint8_t { buffer, uniformBlock, storageBlock, texels4, texels1, words };

struct KernelShape {
  std::string_view name;
  std::vector<BindKind> bindings;  // in binding order, all in set 0
};

const KernelShape& shapeOf(Kernel k);
VkDescriptorType DescriptorTypeOf(BindKind kind);

// A kernel's constant 0 is the set of its features a pass may use (place_run
// has one such constant a layer, 0 to 3); the kernel still tests each at run
// time, so a variant without the features a pass leaves off gives the same
// pixels with their code compiled out (a CPU-backed driver runs both sides
// of every branch).
inline constexpr std::uint32_t allFeatures = 0xffffffffu;

class Pipelines {
 public:
  // Builds every kernel's pipeline; a module or pipeline the device refuses
  // is fatal. With wideStores (the device has 64-bit integers enabled) the
  // kernels that have a form storing 64-bit words are built in that form.
  Pipelines(VkDevice device, bool wideStores);
  Pipelines(const Pipelines&) = delete;
  Pipelines& operator=(const Pipelines&) = delete;
  ~Pipelines();

  VkPipeline pipeline(Kernel k) const { return pipelines_[index(k)]; }
  // The kernel built for only these features, made on first use and kept;
  // features[i] is its constant i.
  VkPipeline variant(Kernel k, std::uint32_t features);
  VkPipeline variant(Kernel k, std::span<const std::uint32_t> features);
  VkPipelineLayout layout(Kernel k) const { return layouts_[index(k)]; }
  VkDescriptorSetLayout setLayout(Kernel k) const { return setLayouts_[index(k)]; }

 private:
  static std::size_t index(Kernel k) { return static_cast<std::size_t>(k); }
  // Without features, the kernel as written (all features).
  VkPipeline build(Kernel k, std::span<const std::uint32_t> features);

  VkDevice device_;
  bool wideStores_;
  std::array<VkDescriptorSetLayout, kernelCount> setLayouts_{};
  std::array<VkPipelineLayout, kernelCount> layouts_{};
  std::array<VkPipeline, kernelCount> pipelines_{};
  std::map<std::pair<Kernel, std::vector<std::uint32_t>>, VkPipeline> variants_;
};

}  // namespace tulvo::gpu
