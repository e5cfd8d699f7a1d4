#include "gpu/src/engine/pipelines.h"

#include <cstring>
#include <string>

#include "gpu/src/engine/shaders_data.h"
#include "gpu/src/engine/vk_check.h"

namespace tulvo::gpu {

namespace {

constexpr BindKind B = BindKind::buffer;
constexpr BindKind U = BindKind::uniformBlock;

constexpr BindKind T4 = BindKind::texels4;
constexpr BindKind T1 = BindKind::texels1;
constexpr BindKind W = BindKind::words;

const std::array<KernelShape, kernelCount> shapes = {{
    {"unpack", {B, B, U}},    // raw, upic, un
    {"under", {B, B, B, U}},  // canvas, cover, upic, un
    // pic, lay, pl, xs, curve, lut, mask, and lay again to read
    {"place", {T4, B, U, U, B, B, B, T4}},
    // layer, canvas, cover, mx, and canvas and cover again to read
    {"mix", {T4, B, B, U, T4, T4}},
    {"box", {B, B, U}},           // src, dst, bx
    {"fxpix", {B, B, B, U}},      // lay, glo, aux, fx
    {"unyuv", {W, B, U}},         // yraw, ypic, yv
    {"pack", {B, B, B, U}},       // pcanvas, pcover, packed, pk
    {"matte", {B, B, U}},         // lay, plane, mt
    {"second", {B, B, B, B, U}},  // lay, nodes, tables, planes, sc
    // place's pic, canvas, pl, xs, curve, lut, mask, canvas again to read,
    // cover, mx, and cover again to read
    {"place_mix", {T4, B, U, U, B, B, B, T4, B, U, T4}},
    // pic0, canvas, run, xs, curve, lut, mask, canvas again to read, cover,
    // cover again to read, pic1 to pic3
    {"place_run", {T4, B, U, U, B, B, B, T4, B, T4, T4, T4, T4}},
}};

// The kernels also built storing 64-bit words (wide_kernels in CMakeLists.txt).
bool hasWideForm(Kernel k) {
  return k == Kernel::place_mix || k == Kernel::place_run || k == Kernel::unyuv;
}

std::string_view spirvOf(std::string_view kernel) {
  std::string want = std::string(kernel) + ".spv";
  for (const EmbeddedFile& f : embeddedShaders()) {
    if (f.name == want) return f.bytes;
  }
  Fatal("no built kernel " + want, VK_ERROR_INITIALIZATION_FAILED);
}

}  // namespace

const KernelShape& shapeOf(Kernel k) { return shapes[static_cast<std::size_t>(k)]; }

VkDescriptorType DescriptorTypeOf(BindKind kind) {
  switch (kind) {
    case BindKind::uniformBlock:
      return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case BindKind::texels4:
    case BindKind::texels1:
    case BindKind::words:
      return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    default:
      return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  }
}

Pipelines::Pipelines(VkDevice device, bool wideStores) : device_(device), wideStores_(wideStores) {
  for (std::size_t k = 0; k < kernelCount; ++k) {
    const KernelShape& shape = shapes[k];
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (std::uint32_t i = 0; i < shape.bindings.size(); ++i) {
      bindings.push_back({.binding = i,
                          .descriptorType = DescriptorTypeOf(shape.bindings[i]),
                          .descriptorCount = 1,
                          .stageFlags = VK_SHADER_STAGE_COMPUTE_BIT});
    }
    VkDescriptorSetLayoutCreateInfo setInfo{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
        .bindingCount = static_cast<std::uint32_t>(bindings.size()),
        .pBindings = bindings.data()};
    Check(vkCreateDescriptorSetLayout(device_, &setInfo, nullptr, &setLayouts_[k]),
          "making a binding layout");
    VkPipelineLayoutCreateInfo layoutInfo{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                          .setLayoutCount = 1,
                                          .pSetLayouts = &setLayouts_[k]};
    Check(vkCreatePipelineLayout(device_, &layoutInfo, nullptr, &layouts_[k]),
          "making a pipeline layout");

    pipelines_[k] = build(static_cast<Kernel>(k), {});
  }
}

VkPipeline Pipelines::build(Kernel k, std::span<const std::uint32_t> features) {
  const KernelShape& shape = shapes[index(k)];
  // The embedded bytes carry no alignment; the API wants 32-bit words.
  std::string_view spirv = spirvOf(wideStores_ && hasWideForm(k) ? std::string(shape.name) + "_wide"
                                                                 : std::string(shape.name));
  std::vector<std::uint32_t> words(spirv.size() / 4);
  std::memcpy(words.data(), spirv.data(), words.size() * 4);
  VkShaderModuleCreateInfo moduleInfo{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                                      .codeSize = words.size() * 4,
                                      .pCode = words.data()};
  VkShaderModule module;
  std::string what = "building the " + std::string(shape.name) + " kernel";
  Check(vkCreateShaderModule(device_, &moduleInfo, nullptr, &module), what.c_str());
  std::vector<VkSpecializationMapEntry> entries;
  for (std::uint32_t i = 0; i < features.size(); ++i)
    entries.push_back({.constantID = i,
                       .offset = i * std::uint32_t{sizeof(std::uint32_t)},
                       .size = sizeof(std::uint32_t)});
  VkSpecializationInfo special{.mapEntryCount = static_cast<std::uint32_t>(entries.size()),
                               .pMapEntries = entries.data(),
                               .dataSize = features.size_bytes(),
                               .pData = features.data()};
  VkComputePipelineCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO,
      // Passes over a layer's box start at its first workgroup.
      .flags = VK_PIPELINE_CREATE_DISPATCH_BASE_BIT,
      .stage = {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                .stage = VK_SHADER_STAGE_COMPUTE_BIT,
                .module = module,
                .pName = "main",
                .pSpecializationInfo = features.empty() ? nullptr : &special},
      .layout = layouts_[index(k)]};
  VkPipeline made;
  VkResult result = vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &made);
  vkDestroyShaderModule(device_, module, nullptr);
  Check(result, what.c_str());
  return made;
}

VkPipeline Pipelines::variant(Kernel k, std::uint32_t features) {
  if (features == allFeatures) return pipeline(k);
  return variant(k, std::span(&features, 1));
}

VkPipeline Pipelines::variant(Kernel k, std::span<const std::uint32_t> features) {
  auto key = std::pair{k, std::vector(features.begin(), features.end())};
  auto found = variants_.find(key);
  if (found != variants_.end()) return found->second;
  VkPipeline made = build(k, features);
  variants_.emplace(std::move(key), made);
  return made;
}

Pipelines::~Pipelines() {
  for (auto& [key, p] : variants_) vkDestroyPipeline(device_, p, nullptr);
  for (std::size_t k = 0; k < kernelCount; ++k) {
    vkDestroyPipeline(device_, pipelines_[k], nullptr);
    vkDestroyPipelineLayout(device_, layouts_[k], nullptr);
    vkDestroyDescriptorSetLayout(device_, setLayouts_[k], nullptr);
  }
}

}  // namespace tulvo::gpu
