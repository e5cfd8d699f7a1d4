/*
 * Opens a Vulkan device on a chosen adapter and owns the objects the engine's work runs on. make
 * goes from instance to adapter, queue family and device, then builds Gpu, Pipelines and Work in
 * that order, returning an error where a step fails. After that a caller takes slot buffers,
 * records and submits command buffers, and calls Finish before reading results. The shared file's
 * memory can also be imported as a buffer, from which SharedRange hands out ranges for direct
 * binding.
 */
#include "gpu/src/engine/render_engine.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "gpu/src/engine/adapter_choice.h"
#include "gpu/src/engine/vk_check.h"

namespace tulvo::gpu {

namespace {

// Asks for the count, then for the handles; the second call may return fewer, hence the resize.
std::vector<VkPhysicalDevice> physicalDevices(VkInstance instance) {
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> out(count);
  vkEnumeratePhysicalDevices(instance, &count, out.data());
  out.resize(count);
  return out;
}

// The first queue family that runs compute work, or none.
std::optional<std::uint32_t> computeFamily(VkPhysicalDevice physical) {
  std::uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) return i;
  }
  return std::nullopt;
}

bool hasExtension(VkPhysicalDevice physical, std::string_view name) {
  std::uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> all(count);
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, all.data());
  for (std::uint32_t i = 0; i < count; ++i)
    if (name == all[i].extensionName) return true;
  return false;
}

// The alignment of host memory the device imports, or 0 when it imports none.
std::uint64_t hostImportAlignment(VkPhysicalDevice physical) {
  if (!hasExtension(physical, VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME)) return 0;
  VkPhysicalDeviceExternalMemoryHostPropertiesEXT host{
      .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT};
  // The chained struct receives the alignment. The query is core in Vulkan 1.1, the version
  // processInstance asks for.
  VkPhysicalDeviceProperties2 props{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2,
                                    .pNext = &host};
  vkGetPhysicalDeviceProperties2(physical, &props);
  return host.minImportedHostPointerAlignment;
}

// One instance for the whole process, never destroyed: destroying the last
// one unloads the driver, and what the driver keeps for the process then
// reads as leaked memory. The system frees it at exit.
errs::Result<VkInstance> processInstance() {
  static VkInstance kept = VK_NULL_HANDLE;
  if (kept != VK_NULL_HANDLE) return kept;
  VkApplicationInfo app{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                        .pApplicationName = "tulvo-gpu",
                        .apiVersion = VK_API_VERSION_1_1};
  VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                            .pApplicationInfo = &app};
  VkResult made = vkCreateInstance(&info, nullptr, &kept);
  if (made != VK_SUCCESS) {
    // A failed call must not leave a handle behind, so that the next call tries again instead of
    // returning it.
    kept = VK_NULL_HANDLE;
    return errs::Error("no GPU the editor can use: " + ResultText(made));
  }
  return kept;
}

}  // namespace

RenderEngine::RenderEngine() : slots_(makeSlots()) {}

errs::Result<std::unique_ptr<RenderEngine>> RenderEngine::make(bool wideStores) {
  // On an early error return this half-built engine is destroyed; the destructor copes because
  // device_ is still null until the device is made.
  std::unique_ptr<RenderEngine> engine(new RenderEngine());
  auto instance = processInstance();
  if (!instance) return instance.error();
  engine->instance_ = *instance;
  VkResult made;

  std::vector<VkPhysicalDevice> devices = physicalDevices(engine->instance_);
  // Kept in step with devices, as the index ChooseAdapter returns is used on that list.
  std::vector<AdapterSeen> seen;
  for (VkPhysicalDevice d : devices) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(d, &props);
    seen.push_back({props.deviceName, props.deviceType});
  }
  auto chosen = ChooseAdapter(seen, SoftwareMode(std::getenv("TULVO_GPU_SOFTWARE")));
  if (!chosen) return chosen.error();
  engine->physical_ = devices[*chosen];
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(engine->physical_, &props);
  engine->limits_ = props.limits;
  VkFormatProperties rgba16;
  vkGetPhysicalDeviceFormatProperties(engine->physical_, VK_FORMAT_R16G16B16A16_UNORM, &rgba16);
  // Tells whether the device can read the format that a Bind::rgba16 view is made with.
  engine->readsRGBA16_ =
      (rgba16.bufferFeatures & VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT) != 0;
  engine->description_ = {.adapter = props.deviceName,
                          .backend = "Vulkan",
                          .device_type = DeviceTypeName(props.deviceType),
                          .max_buffer = props.limits.maxStorageBufferRange};

  auto family = computeFamily(engine->physical_);
  if (!family) return errs::Error("the GPU would not open: no compute queue");
  engine->family_ = *family;
  float priority = 1.0f;
  VkDeviceQueueCreateInfo queueInfo{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                    .queueFamilyIndex = *family,
                                    .queueCount = 1,
                                    .pQueuePriorities = &priority};
  // 64-bit integers, where the device has them, halve the words a kernel
  // stores: a CPU-backed driver stores them one at a time.
  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(engine->physical_, &supported);
  // Asking for a feature the device lacks would make vkCreateDevice fail. The narrowed value also
  // goes to Pipelines, so the kernels and the enabled features agree.
  wideStores = wideStores && supported.shaderInt64 == VK_TRUE;
  // Out-of-range reads and writes of a binding stay inside it: request
  // values (plane offsets, rectangles) reach the kernels' indices.
  VkPhysicalDeviceFeatures features{.robustBufferAccess = VK_TRUE,
                                    .shaderInt64 = wideStores ? VK_TRUE : VK_FALSE};
  // Where the device reads host memory in place, the shared file is bound
  // to the kernels directly instead of being copied in and out.
  const std::uint64_t hostAlignment = hostImportAlignment(engine->physical_);
  const char* hostExtension = VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME;
  // With a count of 0 the extension name is not read, so the pointer can be passed either way.
  VkDeviceCreateInfo deviceInfo{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                .queueCreateInfoCount = 1,
                                .pQueueCreateInfos = &queueInfo,
                                .enabledExtensionCount = hostAlignment != 0 ? 1u : 0u,
                                .ppEnabledExtensionNames = &hostExtension,
                                .pEnabledFeatures = &features};
  made = vkCreateDevice(engine->physical_, &deviceInfo, nullptr, &engine->device_);
  if (made != VK_SUCCESS) return errs::Error("the GPU would not open: " + ResultText(made));
  vkGetDeviceQueue(engine->device_, *family, 0, &engine->queue_);

  engine->gpu_ = std::make_unique<Gpu>(engine->physical_, engine->device_, hostAlignment);
  engine->pipelines_ = std::make_unique<Pipelines>(engine->device_, wideStores);
  // Work keeps references to the Gpu, the limits_ member and the pipelines, so it is built last
  // and destroyed first.
  engine->work_ = std::make_unique<Work>(*engine->gpu_, engine->queue_, engine->family_,
                                         engine->limits_, *engine->pipelines_);
  return engine;
}

// Takes things down in reverse: the GPU must be idle before Work destroys its pools and fence,
// Work needs the Gpu for its device handle, and the buffers are released while the Gpu still
// exists. The device goes last, as the rest was made from it.
RenderEngine::~RenderEngine() {
  if (device_ != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device_);
    work_.reset();
    pipelines_.reset();
    if (gpu_) {
      // The import wraps shared_'s memory, so it goes while that mapping still stands; shared_ is
      // a member and outlives this body.
      gpu_->release(sharedBuffer_);
      for (BufferSlot& s : slots_) s.release(*gpu_);
      for (auto& [key, state] : states_) gpu_->release(state.buffer);
      gpu_->releaseRetired();
    }
    gpu_.reset();
    vkDestroyDevice(device_, nullptr);
  }
}

const GpuBuffer& RenderEngine::Take(Slot s, std::uint64_t asked) {
  // The enum's value is the index, so makeSlots must list the slots in the order of Slot.
  return slots_[static_cast<std::size_t>(s)].get(*gpu_, asked);
}

errs::Status RenderEngine::mapShared(const std::string& path) {
  // Both tests are needed: the path must still be the one mapped, and the import must have been
  // made from that very mapping.
  if (shared_.Holds(path) && sharedBuffer_.mapped == shared_.data()) return {};
  // The import goes before its memory may be unmapped; nothing recorded
  // uses it, as the last request was waited for.
  gpu_->release(sharedBuffer_);
  if (auto mapped = shared_.Map(path); !mapped) return mapped;
  constexpr VkBufferUsageFlags usage =
      VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
      VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  // A failed import isn't reported from here; SharedRange tests the buffer handle before it uses
  // it.
  sharedBuffer_ = gpu_->import(shared_.data(), shared_.size(), usage);
  return {};
}

// Returns nothing when the range can't be bound in place. Both alignments are checked because the
// Bind may serve as a storage or a texel binding: with alignments of 64 and 16, offset 4096 passes
// and 4100 does not.
std::optional<Bind> RenderEngine::SharedRange(std::uint64_t off, std::uint64_t n) const {
  if (sharedBuffer_.buffer == VK_NULL_HANDLE || n == 0 || !RangeInside(off, n, shared_.size()) ||
      off % limits_.minStorageBufferOffsetAlignment != 0 ||
      off % limits_.minTexelBufferOffsetAlignment != 0 || n > MaxBuffer())
    return std::nullopt;
  return Bind(sharedBuffer_, off, n);
}

// Takes a command buffer that is already begun, so the Recording should go to Submit once, and
// nothing may be recorded into it afterwards.
Recording RenderEngine::Record() { return Recording(*work_, work_->begin()); }

void RenderEngine::Submit(Recording& recording) { work_->submit(recording.commands()); }

// Ends the request: recordings, binding sets and arena bytes made before this call must not be
// used after it.
void RenderEngine::Finish() { work_->wait(); }

void RenderEngine::HoldWork() { work_->hold(); }

void RenderEngine::ReleaseWork(bool run) { work_->release(run); }

// The bytes are the GPU's results only once Finish has returned. A request past the buffer's end
// is cut: 1000 asked of 256 gives 256, and an unmapped buffer gives an empty span.
std::span<const std::byte> RenderEngine::Staged(std::uint64_t n) const {
  const GpuBuffer& b = SlotState(Slot::staging).buffer();
  if (b.mapped == nullptr) return {};
  return {static_cast<const std::byte*>(b.mapped), std::min<std::uint64_t>(n, b.size)};
}

}  // namespace tulvo::gpu
