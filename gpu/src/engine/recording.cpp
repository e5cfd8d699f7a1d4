/*
 * Turns copies, clears and kernel runs into Vulkan commands, with a full barrier after them, and
 * recycles what they use from one request to the next. Recording writes the commands and draws
 * binding sets, texel views and arena bytes from Work, which owns them. The order is begin,
 * record, submit, and at the end of the request wait, which blocks until the queue is done and
 * then resets the pools and the arena together. Sets, views, arena pieces and command buffers
 * obtained from Work are therefore valid only until the next wait.
 */
#include "gpu/src/engine/recording.h"

#include <algorithm>
#include <array>

#include "gpu/src/engine/sizes.h"
#include "gpu/src/engine/vk_check.h"

namespace tulvo::gpu {

namespace {

// A pool's size, not a limit on a request: bindingSet adds another pool when one runs out.
constexpr std::uint32_t setsPerPool = 256;

// Every step's writes reach every later step, transfer or compute, and the
// host once the request's fence has signalled.
void fullBarrier(VkCommandBuffer commands) {
  // One global barrier covers all buffers, so steps needn't say what they touch; the price is that
  // independent steps don't overlap either. Host writes need no mention as a source, because
  // vkQueueSubmit makes those done before it visible to the device.
  VkMemoryBarrier barrier{
      .sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
      .srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
      .dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT |
                       VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT |
                       VK_ACCESS_HOST_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT};
  vkCmdPipelineBarrier(commands,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT |
                           VK_PIPELINE_STAGE_HOST_BIT,
                       0, 1, &barrier, 0, nullptr, 0, nullptr);
}

VkDescriptorPool makeSetPool(VkDevice device) {
  // Room for an average of 7, 3 and 4 descriptors a set. Sets that use more can exhaust one type
  // before 256 sets are made, which bindingSet handles like a full pool.
  std::array<VkDescriptorPoolSize, 3> sizes = {
      {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, setsPerPool * 7},
       {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, setsPerPool * 3},
       {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, setsPerPool * 4}}};
  // Without the flag for freeing single sets, they go back only when the whole pool is reset, as
  // wait does.
  VkDescriptorPoolCreateInfo info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
                                  .maxSets = setsPerPool,
                                  .poolSizeCount = sizes.size(),
                                  .pPoolSizes = sizes.data()};
  VkDescriptorPool pool;
  Check(vkCreateDescriptorPool(device, &info, nullptr, &pool), "making a binding pool");
  return pool;
}

}  // namespace

// Keeps references to the Gpu, the limits and the pipelines, so they must outlive it. One set pool
// is made at once because bindingSet indexes setPools_ before it ever adds to it.
Work::Work(Gpu& gpu, VkQueue queue, std::uint32_t family, const VkPhysicalDeviceLimits& limits,
           Pipelines& pipelines)
    : gpu_(gpu), queue_(queue), limits_(limits), pipelines_(pipelines), arena_(gpu) {
  // The pool doesn't allow resetting single command buffers; they become recordable again through
  // the pool reset in wait.
  VkCommandPoolCreateInfo poolInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                   .flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
                                   .queueFamilyIndex = family};
  Check(vkCreateCommandPool(device(), &poolInfo, nullptr, &commandPool_), "making a command pool");
  VkFenceCreateInfo fenceInfo{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  Check(vkCreateFence(device(), &fenceInfo, nullptr, &fence_), "making a fence");
  setPools_.push_back(makeSetPool(device()));
}

// Doesn't wait for the GPU, so the device must be idle by now. Destroying the command pool frees
// its command buffers too.
Work::~Work() {
  for (VkBufferView v : views_) vkDestroyBufferView(device(), v, nullptr);
  vkDestroyFence(device(), fence_, nullptr);
  vkDestroyCommandPool(device(), commandPool_, nullptr);
  for (VkDescriptorPool p : setPools_) vkDestroyDescriptorPool(device(), p, nullptr);
}

VkCommandBuffer Work::begin() {
  // commands_ keeps its buffers across requests and commandsUsed_ counts those taken since the
  // last wait: after a request of three, the next one allocates nothing until its fourth begin.
  if (commandsUsed_ == commands_.size()) {
    VkCommandBufferAllocateInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                     .commandPool = commandPool_,
                                     .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                     .commandBufferCount = 1};
    VkCommandBuffer made;
    Check(vkAllocateCommandBuffers(device(), &info, &made), "making a command buffer");
    commands_.push_back(made);
  }
  VkCommandBuffer commands = commands_[commandsUsed_++];
  VkCommandBufferBeginInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
  Check(vkBeginCommandBuffer(commands, &info), "starting a command buffer");
  // The buffers of earlier command buffers of the request are written first.
  fullBarrier(commands);
  return commands;
}

// Held or queued, command buffers keep the order of these calls, which the barriers between them
// rely on. No fence is passed: wait submits the one fence for the whole request.
void Work::submit(VkCommandBuffer commands) {
  Check(vkEndCommandBuffer(commands), "ending a command buffer");
  if (holding_) {
    held_.push_back(commands);
    return;
  }
  VkSubmitInfo info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                    .commandBufferCount = 1,
                    .pCommandBuffers = &commands};
  Check(vkQueueSubmit(queue_, 1, &info, VK_NULL_HANDLE), "submitting GPU work");
}

// A flag, not a count: a second hold changes nothing and a single release ends it.
void Work::hold() { holding_ = true; }

// Dropped command buffers still count in commandsUsed_ and are reused after the next wait.
void Work::release(bool run) {
  holding_ = false;
  if (run && !held_.empty()) {
    VkSubmitInfo info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                      .commandBufferCount = static_cast<std::uint32_t>(held_.size()),
                      .pCommandBuffers = held_.data()};
    Check(vkQueueSubmit(queue_, 1, &info, VK_NULL_HANDLE), "submitting GPU work");
  }
  held_.clear();
}

// Work still held isn't submitted here, and the pool reset discards what it recorded, so release
// must come first. The resets must follow the fence wait, since Vulkan forbids resetting command
// buffers or sets that the GPU may still be using.
void Work::wait() {
  // A submission of no work signals the fence once all earlier work is done.
  Check(vkQueueSubmit(queue_, 0, nullptr, fence_), "submitting the request's fence");
  Check(vkWaitForFences(device(), 1, &fence_, VK_TRUE, UINT64_MAX), "waiting for the GPU");
  Check(vkResetFences(device(), 1, &fence_), "resetting the fence");
  Check(vkResetCommandPool(device(), commandPool_, 0), "resetting the command pool");
  // The reset keeps the buffers allocated; begin hands them out again from the first.
  commandsUsed_ = 0;
  for (VkDescriptorPool p : setPools_)
    Check(vkResetDescriptorPool(device(), p, 0), "resetting a binding pool");
  setPool_ = 0;
  // The views go after the command buffers and sets that refer to them have been reset.
  for (VkBufferView v : views_) vkDestroyBufferView(device(), v, nullptr);
  views_.clear();
  // Recorded copies and parameter blocks read from the arena while the GPU runs, so its room may
  // be reused only now.
  arena_.reset();
  gpu_.releaseRetired();
}

// The caller must pass an offset that meets the device's texel buffer alignment and a size of
// whole texels; run rounds the size before it calls.
VkBufferView Work::texelView(VkBuffer buffer, std::uint64_t offset, std::uint64_t size,
                             VkFormat format) {
  VkBufferViewCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO,
                              .buffer = buffer,
                              .format = format,
                              .offset = offset,
                              .range = size};
  VkBufferView view;
  Check(vkCreateBufferView(device(), &info, nullptr, &view), "making a texel view");
  views_.push_back(view);
  return view;
}

// Allocates from the current pool and moves on to the next when it is full, never back, until wait
// returns to the first. Pools added by a busy request stay for later ones.
VkDescriptorSet Work::bindingSet(Kernel k) {
  VkDescriptorSetLayout layout = pipelines_.setLayout(k);
  for (;;) {
    VkDescriptorSetAllocateInfo info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                     .descriptorPool = setPools_[setPool_],
                                     .descriptorSetCount = 1,
                                     .pSetLayouts = &layout};
    VkDescriptorSet set;
    VkResult made = vkAllocateDescriptorSets(device(), &info, &set);
    if (made == VK_SUCCESS) return set;
    if (made != VK_ERROR_OUT_OF_POOL_MEMORY && made != VK_ERROR_FRAGMENTED_POOL)
      Fatal("making a binding set", made);
    if (++setPool_ == setPools_.size()) setPools_.push_back(makeSetPool(device()));
  }
}

void Recording::barrier() { fullBarrier(commands_); }

void Recording::Upload(const GpuBuffer& dst, std::uint64_t dstOffset,
                       std::span<const std::byte> bytes) {
  // Vulkan doesn't allow a copy of zero bytes.
  if (bytes.empty()) return;
  Arena::Piece piece = work_->arena().put(bytes, 4);
  VkBufferCopy region{.srcOffset = piece.offset, .dstOffset = dstOffset, .size = bytes.size()};
  vkCmdCopyBuffer(commands_, piece.buffer, dst.buffer, 1, &region);
  barrier();
}

void Recording::Zero(const GpuBuffer& dst, std::uint64_t offset, std::uint64_t size) {
  offset = offset / 4 * 4;
  // Also keeps dst.size − offset below from wrapping around.
  if (offset >= dst.size) return;
  // Fills must be whole words, so the clamp rounds down: a 10-byte buffer cleared from 4 has 6
  // bytes left, of which 4 are filled.
  size = std::min((size + 3) / 4 * 4, (dst.size - offset) / 4 * 4);
  if (size == 0) return;
  vkCmdFillBuffer(commands_, dst.buffer, offset, size, 0);
  barrier();
}

void Recording::ZeroRanges(const GpuBuffer& dst,
                           std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges) {
  bool any = false;
  // A range grows outwards to whole words: [5, 9) starts at 4 and has (9 − 4 + 3) / 4 × 4 = 8
  // bytes, clearing 4 to 11. Neighbours sharing those words are cleared too.
  for (auto [from, to] : ranges) {
    std::uint64_t offset = from / 4 * 4;
    if (offset >= dst.size || to <= from) continue;
    std::uint64_t size = std::min((to - offset + 3) / 4 * 4, (dst.size - offset) / 4 * 4);
    if (size == 0) continue;
    vkCmdFillBuffer(commands_, dst.buffer, offset, size, 0);
    any = true;
  }
  // The fills need no order among themselves, since overlapping ones write the same zeros.
  if (any) barrier();
}

// Nothing is clamped: the range must lie inside both buffers, and within one buffer the two ranges
// must not overlap.
void Recording::Copy(const GpuBuffer& src, std::uint64_t srcOffset, const GpuBuffer& dst,
                     std::uint64_t dstOffset, std::uint64_t size) {
  if (size == 0) return;
  VkBufferCopy region{.srcOffset = srcOffset, .dstOffset = dstOffset, .size = size};
  vkCmdCopyBuffer(commands_, src.buffer, dst.buffer, 1, &region);
  barrier();
}

void Recording::Run(Kernel k, std::initializer_list<Bind> binds, std::uint32_t x, std::uint32_t y,
                    std::uint32_t z, std::uint32_t features) {
  if (x == 0 || y == 0 || z == 0) return;
  run(k, binds, {0, 0, 0}, {x, y, z}, work_->pipelines().variant(k, features));
}

void Recording::Run(Kernel k, std::initializer_list<Bind> binds, std::uint32_t x, std::uint32_t y,
                    std::span<const std::uint32_t> features) {
  if (x == 0 || y == 0) return;
  run(k, binds, {0, 0, 0}, {x, y, 1}, work_->pipelines().variant(k, features));
}

// The box is widened to whole groups: x from 20 to 40 runs groups 1 and 2, pixels 16 to 47, so the
// kernel also runs for pixels outside the box.
void Recording::RunOver(Kernel k, std::initializer_list<Bind> binds,
                        const std::array<std::uint32_t, 4>& box, std::uint32_t features) {
  auto [x0, y0, x1, y1] = box;
  if (x0 >= x1 || y0 >= y1) return;
  std::uint32_t gx = x0 / 16, gy = y0 / 16;
  run(k, binds, {gx, gy, 0}, {GroupsOf16(x1) - gx, GroupsOf16(y1) - gy, 1},
      work_->pipelines().variant(k, features));
}

void Recording::RunSpan(Kernel k, std::initializer_list<Bind> binds, std::uint32_t local,
                        std::uint64_t first, std::uint64_t end, std::uint32_t features) {
  if (first >= end) return;
  // With 64 items a group, items 100 to 200 give g0 = 1 and g1 = 263 / 64 = 4: three groups, items
  // 64 to 255.
  std::uint64_t g0 = first / local, g1 = (end + local - 1) / local;
  run(k, binds, {static_cast<std::uint32_t>(g0), 0, 0}, {static_cast<std::uint32_t>(g1 - g0), 1, 1},
      work_->pipelines().variant(k, features));
}

// The path shared by the public runs. A bind's position in the list is its binding number, so the
// order must match the kernel's shape; the check below compares just the counts.
void Recording::run(Kernel k, std::initializer_list<Bind> binds, std::array<std::uint32_t, 3> base,
                    std::array<std::uint32_t, 3> groups, VkPipeline pipeline) {
  const KernelShape& shape = shapeOf(k);
  if (binds.size() != shape.bindings.size())
    Fatal("a kernel run with the wrong bindings", VK_ERROR_UNKNOWN);
  auto [x, y, z] = groups;
  if (x == 0 || y == 0 || z == 0) return;
  const VkPhysicalDeviceLimits& limits = work_->limits();
  VkDescriptorSet set = work_->bindingSet(k);
  // Sized up front because writes keeps pointers into infos and views, which growth would leave
  // dangling.
  std::vector<VkDescriptorBufferInfo> infos(binds.size());
  std::vector<VkBufferView> views(binds.size());
  std::vector<VkWriteDescriptorSet> writes(binds.size());
  std::size_t i = 0;
  for (const Bind& b : binds) {
    BindKind kind = shape.bindings[i];
    if (kind == BindKind::texels4 || kind == BindKind::texels1 || kind == BindKind::words) {
      // Whole texels, no more than a view holds.
      const bool bytes8 = kind == BindKind::texels4 && b.isRGBA8();
      const bool bytes16 = kind == BindKind::texels4 && b.isRGBA16();
      // Bytes a texel: 8 for 16-bit RGBA, 16 for four floats or four words, 4 for 8-bit RGBA or a
      // single float. It must agree with the format chosen below.
      std::uint64_t texel = bytes16                                                             ? 8
                            : (kind == BindKind::texels4 && !bytes8) || kind == BindKind::words ? 16
                                                                                                : 4;
      std::uint64_t most = std::uint64_t{limits.maxTexelBufferElements} * texel;
      // An oversized range is cut, not refused: 100 bytes of 16-byte texels bind as 96.
      std::uint64_t size = std::min(b.size(), most) / texel * texel;
      if (b.buffer() == nullptr || size == 0)
        Fatal("a texel binding of no texels", VK_ERROR_UNKNOWN);
      views[i] = work_->texelView(b.buffer()->buffer, b.offset(), size,
                                  bytes8                      ? VK_FORMAT_R8G8B8A8_UNORM
                                  : bytes16                   ? VK_FORMAT_R16G16B16A16_UNORM
                                  : kind == BindKind::texels4 ? VK_FORMAT_R32G32B32A32_SFLOAT
                                  : kind == BindKind::words   ? VK_FORMAT_R32G32B32A32_UINT
                                                              : VK_FORMAT_R32_SFLOAT);
      writes[i] = {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                   .dstSet = set,
                   .dstBinding = static_cast<std::uint32_t>(i),
                   .descriptorCount = 1,
                   .descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
                   .pTexelBufferView = &views[i]};
      ++i;
      continue;
    }
    if (b.buffer() != nullptr) {
      // A slot may have grown past what one binding can reach.
      infos[i] = {b.buffer()->buffer, b.offset(),
                  std::min<std::uint64_t>(b.size(), limits.maxStorageBufferRange)};
    } else {
      bool uniform = kind == BindKind::uniformBlock;
      std::uint64_t align =
          uniform ? limits.minUniformBufferOffsetAlignment : limits.minStorageBufferOffsetAlignment;
      // A binding needs at least one element's room, also for an empty list.
      std::array<std::byte, 16> empty{};
      std::span<const std::byte> bytes =
          b.bytes().empty() ? std::span<const std::byte>(empty) : b.bytes();
      // The bytes are copied here, so what a Bind points at need live only until the run returns.
      Arena::Piece piece = work_->arena().put(bytes, std::max<std::uint64_t>(align, 16));
      infos[i] = {piece.buffer, piece.offset, bytes.size()};
    }
    writes[i] = {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                 .dstSet = set,
                 .dstBinding = static_cast<std::uint32_t>(i),
                 .descriptorCount = 1,
                 .descriptorType = DescriptorTypeOf(kind),
                 .pBufferInfo = &infos[i]};
    ++i;
  }
  // Must come before the set is bound: changing a set already bound in a command buffer would
  // invalidate that recording. A fresh set for each run keeps to this.
  vkUpdateDescriptorSets(work_->device(), writes.size(), writes.data(), 0, nullptr);
  vkCmdBindPipeline(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
  vkCmdBindDescriptorSets(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, work_->pipelines().layout(k),
                          0, 1, &set, 0, nullptr);
  // Group numbers start at base, so kernels see true positions without an offset parameter. A
  // non-zero base needs a pipeline created with the dispatch-base flag.
  vkCmdDispatchBase(commands_, base[0], base[1], base[2], x, y, z);
  barrier();
}

}  // namespace tulvo::gpu
