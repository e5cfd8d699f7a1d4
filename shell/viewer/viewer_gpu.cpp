/*
 * Opens Vulkan for the process, picks the adapter to draw with and builds the pipelines the
 * viewers draw through. viewer_gpu() keeps the outcome of a single run of make(), which goes from
 * instance to adapter, device, queue and layouts, each step using the handles made before it.
 * Pipeline() builds on that device and layout at the first ask for a format and fitting, takes its
 * shaders from module(), and later answers from a map under its own lock. MemoryType() searches
 * the memory kinds that make() stored, and the format helpers hold no state.
 */
#include "shell/viewer/viewer_gpu.h"

#include <algorithm>
#include <array>
#include <vector>
#include <vulkan/vulkan.hpp>
#include <vulkan/vulkan_to_string.hpp>

#include "shell/viewer/viewer_shaders.h"

namespace tulvo::shell {
namespace {

// Discrete first, then integrated, virtual and last the CPU's.
int preference(VkPhysicalDeviceType t) {
  switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return 3;
    // Adapters of another type rank last but are still usable.
    default:
      return 4;
  }
}

// Stops at the first step that fails and answers its text, which viewer_gpu() then keeps for good.
errs::Result<std::shared_ptr<ViewerGpu>> make() {
  auto gpu = std::make_shared<ViewerGpu>();
  // The version declared here is the highest the program may use; left out, it would count as 1.0
  // and the 1.3 drawing calls would be out of bounds.
  VkApplicationInfo app{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                        .pApplicationName = "viewer",
                        .apiVersion = VK_API_VERSION_1_3};
  VkInstanceCreateInfo ii{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                          .pApplicationInfo = &app};
  if (VkResult r = vkCreateInstance(&ii, nullptr, &gpu->instance); r != VK_SUCCESS)
    return errs::Error("no GPU to draw the viewer: " + ResultText(r));
  uint32_t n = 0;
  vkEnumeratePhysicalDevices(gpu->instance, &n, nullptr);
  // Sized by the counting call before it. With no adapter the list is empty, the loop does nothing
  // and the error after it is answered.
  std::vector<VkPhysicalDevice> all(n);
  vkEnumeratePhysicalDevices(gpu->instance, &n, all.data());
  // One above the worst rank, 4, so that even an adapter of that rank can be taken.
  int best = 5;
  // Only a strictly lower rank replaces the choice. Integrated (1), discrete (0), CPU (3) in that
  // order ends on the discrete one, and of two discrete adapters the first listed stays.
  for (VkPhysicalDevice d : all) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(d, &p);
    // Drawing without render passes needs 1.3.
    if (p.apiVersion < VK_API_VERSION_1_3 || preference(p.deviceType) >= best) continue;
    uint32_t fams = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(d, &fams, nullptr);
    std::vector<VkQueueFamilyProperties> props(fams);
    vkGetPhysicalDeviceQueueFamilyProperties(d, &fams, props.data());
    for (uint32_t i = 0; i < fams; ++i)
      if (props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
        // The rank drops only once a graphics queue is found, so an adapter that cannot draw never
        // shuts out a lesser one that can.
        gpu->adapter = d, gpu->family = i, best = preference(p.deviceType);
        break;
      }
  }
  if (!gpu->adapter)
    return errs::Error("no GPU to draw the viewer: no Vulkan 1.3 adapter that draws");
  // MemoryType() reads this copy; until it is filled the type count is 0 and no kind is found.
  vkGetPhysicalDeviceMemoryProperties(gpu->adapter, &gpu->memory);
  const float priority = 1;
  VkDeviceQueueCreateInfo qi{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                             .queueFamilyIndex = gpu->family,
                             .queueCount = 1,
                             .pQueuePriorities = &priority};
  // Every 1.3 device supports dynamic rendering, but it must still be switched on here for
  // Pipeline() to do without a render pass.
  VkPhysicalDeviceVulkan13Features v13{
      .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES, .dynamicRendering = VK_TRUE};
  VkDeviceCreateInfo di{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                        .pNext = &v13,
                        .queueCreateInfoCount = 1,
                        .pQueueCreateInfos = &qi};
  if (VkResult r = vkCreateDevice(gpu->adapter, &di, nullptr, &gpu->device); r != VK_SUCCESS)
    return errs::Error("the GPU would not open: " + ResultText(r));
  vkGetDeviceQueue(gpu->device, gpu->family, 0, &gpu->queue);
  // The frame is bound as a texel buffer, which has no sampler, so any smoothing while fitting is
  // up to the fragment shader. Numbers and types here must agree with the shaders and with the
  // descriptor sets written for them.
  std::array<VkDescriptorSetLayoutBinding, 2> b{{
      {0, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
  }};
  VkDescriptorSetLayoutCreateInfo li{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
                                     .bindingCount = uint32_t(b.size()),
                                     .pBindings = b.data()};
  // Holds the address of the bindings handle, which is still null here. The set layout must
  // therefore be made before the pipeline layout call reads it.
  VkPipelineLayoutCreateInfo pi{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                .setLayoutCount = 1,
                                .pSetLayouts = &gpu->bindings};
  if (VkResult r = vkCreateDescriptorSetLayout(gpu->device, &li, nullptr, &gpu->bindings);
      r != VK_SUCCESS)
    return errs::Error("the GPU would not open: " + ResultText(r));
  if (VkResult r = vkCreatePipelineLayout(gpu->device, &pi, nullptr, &gpu->layout); r != VK_SUCCESS)
    return errs::Error("the GPU would not open: " + ResultText(r));
  return gpu;
}

// The name must be one that viewerShaders() carries. The caller owns the module and destroys it.
errs::Result<VkShaderModule> module(VkDevice device, std::string_view name) {
  std::string_view spirv;
  for (const EmbeddedFile& f : viewerShaders())
    if (f.name == name) spirv = f.bytes;
  // Copied, since the API takes aligned words.
  std::vector<uint32_t> words((spirv.size() + 3) / 4);
  std::copy(spirv.begin(), spirv.end(), reinterpret_cast<char*>(words.data()));
  VkShaderModuleCreateInfo mi{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                              .codeSize = spirv.size(),
                              .pCode = words.data()};
  VkShaderModule m;
  if (VkResult r = vkCreateShaderModule(device, &mi, nullptr, &m); r != VK_SUCCESS)
    return errs::Error("viewer shader: " + ResultText(r));
  return m;
}

}  // namespace

const char* FormatName(ViewFormat f) {
  switch (f) {
    case ViewFormat::Rgb10a2Unorm:
      return "Rgb10a2Unorm";
    case ViewFormat::Bgra8Unorm:
      return "Bgra8Unorm";
    case ViewFormat::Rgba8Unorm:
      return "Rgba8Unorm";
  }
  return "";
}

VkFormat VulkanFormat(ViewFormat f) {
  switch (f) {
    // Laid out as the 30-bit visuals take it: red in the high bits.
    case ViewFormat::Rgb10a2Unorm:
      // One 32-bit word: alpha in bits 30 to 31, red 20 to 29, green 10 to 19, blue 0 to 9.
      return VK_FORMAT_A2R10G10B10_UNORM_PACK32;
    case ViewFormat::Bgra8Unorm:
      // Named by the order of bytes in memory, blue first, not by the bits of a word.
      return VK_FORMAT_B8G8R8A8_UNORM;
    case ViewFormat::Rgba8Unorm:
      return VK_FORMAT_R8G8B8A8_UNORM;
  }
  return VK_FORMAT_UNDEFINED;
}

std::optional<ViewFormat> ChooseFormat(std::span<const ViewFormat> offered) {
  // The order of this list decides: offered Rgba8Unorm and Bgra8Unorm, the answer is Bgra8Unorm.
  for (ViewFormat f : {ViewFormat::Rgb10a2Unorm, ViewFormat::Bgra8Unorm, ViewFormat::Rgba8Unorm})
    if (std::ranges::find(offered, f) != offered.end()) return f;
  return std::nullopt;
}

std::string ResultText(VkResult r) { return vk::to_string(vk::Result(r)); }

std::optional<uint32_t> ViewerGpu::MemoryType(uint32_t allowed, VkMemoryPropertyFlags need) const {
  // Bit i of allowed stands for type i. Comparing with need, not with zero, refuses a type that
  // has only some of the flags.
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
    if ((allowed & (1u << i)) && (memory.memoryTypes[i].propertyFlags & need) == need) return i;
  return std::nullopt;
}

errs::Result<VkPipeline> ViewerGpu::Pipeline(ViewFormat f, bool exact) {
  // Held through the whole build, so two threads asking for the same pipeline do not both make it.
  std::lock_guard l(pipelinesMu);
  if (auto it = pipelines.find({f, exact}); it != pipelines.end()) return it->second;
  auto vs = module(device, "viewer.vert.spv");
  if (!vs) return vs.error();
  auto fs = module(device, "viewer.frag.spv");
  if (!fs) {
    vkDestroyShaderModule(device, *vs, nullptr);
    return fs.error();
  }
  // A boolean specialization constant is passed as a 4-byte VkBool32, not a C++ bool. It is fixed
  // when the pipeline is made, hence one pipeline for each value.
  const VkBool32 exactly = exact ? VK_TRUE : VK_FALSE;
  VkSpecializationMapEntry entry{0, 0, sizeof exactly};
  VkSpecializationInfo constants{1, &entry, sizeof exactly, &exactly};
  std::array<VkPipelineShaderStageCreateInfo, 2> stages{{
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_VERTEX_BIT,
       .module = *vs,
       .pName = "main"},
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
       .module = *fs,
       .pName = "main",
       .pSpecializationInfo = &constants},
  }};
  // No vertex buffers: the vertex shader has to come up with the corners itself.
  VkPipelineVertexInputStateCreateInfo input{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  VkPipelineInputAssemblyStateCreateInfo assembly{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
      .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST};
  // Only the counts are fixed. Both rectangles are dynamic state, so they must be set in the
  // command buffer before a draw, and a new target size needs no new pipeline.
  VkPipelineViewportStateCreateInfo viewport{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
      .viewportCount = 1,
      .scissorCount = 1};
  VkPipelineRasterizationStateCreateInfo raster{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
      .polygonMode = VK_POLYGON_MODE_FILL,
      .cullMode = VK_CULL_MODE_NONE,
      .lineWidth = 1};
  VkPipelineMultisampleStateCreateInfo samples{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
      .rasterizationSamples = VK_SAMPLE_COUNT_1_BIT};
  // Without the mask no channel would be written. Blending stays off, so the drawn colour replaces
  // what was there.
  VkPipelineColorBlendAttachmentState target{.colorWriteMask = 0xf};
  VkPipelineColorBlendStateCreateInfo blend{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
      .attachmentCount = 1,
      .pAttachments = &target};
  std::array<VkDynamicState, 2> dynamic{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dyn{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
      .dynamicStateCount = uint32_t(dynamic.size()),
      .pDynamicStates = dynamic.data()};
  const VkFormat format = VulkanFormat(f);
  // Stands in for a render pass; the image drawn into must have this same format.
  VkPipelineRenderingCreateInfo rendering{.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO,
                                          .colorAttachmentCount = 1,
                                          .pColorAttachmentFormats = &format};
  VkGraphicsPipelineCreateInfo gi{.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                  .pNext = &rendering,
                                  .stageCount = uint32_t(stages.size()),
                                  .pStages = stages.data(),
                                  .pVertexInputState = &input,
                                  .pInputAssemblyState = &assembly,
                                  .pViewportState = &viewport,
                                  .pRasterizationState = &raster,
                                  .pMultisampleState = &samples,
                                  .pColorBlendState = &blend,
                                  .pDynamicState = &dyn,
                                  .layout = layout};
  VkPipeline p;
  VkResult r = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gi, nullptr, &p);
  // A pipeline no longer needs its modules once made, so they go whether or not the call
  // succeeded.
  vkDestroyShaderModule(device, *vs, nullptr);
  vkDestroyShaderModule(device, *fs, nullptr);
  if (r != VK_SUCCESS) return errs::Error("viewer pipeline: " + ResultText(r));
  // Only a success is stored, so a failed build is tried again at the next ask.
  pipelines[{f, exact}] = p;
  return p;
}

errs::Result<std::shared_ptr<ViewerGpu>> viewer_gpu() {
  // Made once, kept for the process: threads asking meanwhile wait for it.
  static const errs::Result<std::shared_ptr<ViewerGpu>> made = make();
  // The static keeps a hold of its own, so the context outlives the last viewer.
  return made;
}

}  // namespace tulvo::shell
