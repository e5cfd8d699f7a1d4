/*
 * Draws a frame of six-byte pixels into an offscreen image on the GPU and returns the result as
 * four-byte pixels in host memory. Make builds what lasts for the object's life; Configure makes
 * the target for a size, and FrameRoom hands out mapped memory that the caller fills. Both must
 * have succeeded before Draw, in either order. Draw records, submits and waits, so the GPU is done
 * with the buffers when it returns normally and the other methods can replace them. One command
 * buffer, one descriptor set and one fence serve every draw, so calls on one object must not
 * overlap.
 */
#include "shell/viewer/viewer_draw.h"

#include <cstring>

namespace tulvo::shell {
namespace {

// Coherent memory needs no flush after the processor writes and no invalidate before it reads;
// nothing in this code calls either.
constexpr VkMemoryPropertyFlags kHost =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// The placement record the fragment shader reads.
struct Place {
  // sw and sh are the frame's size in pixels, dw and dh the target's. Draw copies the struct byte
  // for byte into the uniform buffer, so order and types must match the shader's block.
  uint32_t sw, sh;
  float dw, dh;
  uint32_t pq;
};

errs::Error failed(const char* what, VkResult r) {
  return errs::Error(std::string(what) + ": " + ResultText(r));
}

}  // namespace

errs::Result<std::unique_ptr<ViewerDraw>> ViewerDraw::Make(std::shared_ptr<ViewerGpu> gpu,
                                                           ViewFormat format) {
  std::unique_ptr<ViewerDraw> d(new ViewerDraw(std::move(gpu), format));
  // When setUp fails midway, d is destroyed on return and its destructor releases what was made so
  // far.
  if (auto st = d->setUp(); !st) return st.error();
  return d;
}

errs::Status ViewerDraw::setUp() {
  // Two pipelines are fetched up front, one that fits the frame to the target and one for equal
  // sizes, so that Draw only has to choose. They come from gpu_ and are not destroyed here.
  auto p = gpu_->Pipeline(format_, false);
  if (!p) return p.error();
  auto exact = gpu_->Pipeline(format_, true);
  if (!exact) return exact.error();
  pipeline_ = *p, exact_ = *exact;
  VkDevice dev = gpu_->device;
  // Room for exactly one set with the two bindings that bindFrame writes: the frame's texels and
  // the placement record.
  VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 1},
                                  {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
  VkDescriptorPoolCreateInfo pi{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
                                .maxSets = 1,
                                .poolSizeCount = 2,
                                .pPoolSizes = sizes};
  if (VkResult r = vkCreateDescriptorPool(dev, &pi, nullptr, &pool_); r != VK_SUCCESS)
    return failed("viewer bindings", r);
  VkDescriptorSetAllocateInfo ai{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                 .descriptorPool = pool_,
                                 .descriptorSetCount = 1,
                                 .pSetLayouts = &gpu_->bindings};
  if (VkResult r = vkAllocateDescriptorSets(dev, &ai, &set_); r != VK_SUCCESS)
    return failed("viewer bindings", r);
  // The reset flag lets Draw reset and record the same command buffer anew each time; without it
  // vkResetCommandBuffer is not allowed.
  VkCommandPoolCreateInfo ci{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                             .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                             .queueFamilyIndex = gpu_->family};
  if (VkResult r = vkCreateCommandPool(dev, &ci, nullptr, &commands_); r != VK_SUCCESS)
    return failed("viewer commands", r);
  VkCommandBufferAllocateInfo bi{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                 .commandPool = commands_,
                                 .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                 .commandBufferCount = 1};
  if (VkResult r = vkAllocateCommandBuffers(dev, &bi, &cb_); r != VK_SUCCESS)
    return failed("viewer commands", r);
  // Created unsignalled, as vkQueueSubmit demands; Draw resets it after each wait to keep that
  // true.
  VkFenceCreateInfo fi{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (VkResult r = vkCreateFence(dev, &fi, nullptr, &done_); r != VK_SUCCESS)
    return failed("viewer fence", r);
  auto place = buffer(sizeof(Place), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  if (!place) return place.error();
  place_ = *place;
  return {};
}

// Each handle is tested, since setUp may have stopped before making it. Views go before the
// buffers they look into, and the descriptor set and command buffer are freed along with their
// pools.
ViewerDraw::~ViewerDraw() {
  VkDevice dev = gpu_->device;
  dropTarget();
  drop(place_);
  if (frameView_) vkDestroyBufferView(dev, frameView_, nullptr);
  drop(frame_);
  if (done_) vkDestroyFence(dev, done_, nullptr);
  if (commands_) vkDestroyCommandPool(dev, commands_, nullptr);
  if (pool_) vkDestroyDescriptorPool(dev, pool_, nullptr);
}

// Makes a buffer with its own memory, bound and mapped for as long as it lives. The caller owns
// the result and must pass it to drop.
errs::Result<ViewerDraw::Buffer> ViewerDraw::buffer(uint64_t size, VkBufferUsageFlags usage) {
  VkDevice dev = gpu_->device;
  Buffer b{.size = size};
  VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                          .size = size,
                          .usage = usage,
                          .sharingMode = VK_SHARING_MODE_EXCLUSIVE};
  if (VkResult r = vkCreateBuffer(dev, &info, nullptr, &b.buffer); r != VK_SUCCESS)
    return failed("viewer buffer", r);
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(dev, b.buffer, &needs);
  auto type = gpu_->MemoryType(needs.memoryTypeBits, kHost);
  // The index 0 is only a filler: without a fitting type the allocation below is skipped and
  // reported as out of memory.
  VkMemoryAllocateInfo alloc{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                             .allocationSize = needs.size,
                             .memoryTypeIndex = type.value_or(0)};
  VkResult r =
      type ? vkAllocateMemory(dev, &alloc, nullptr, &b.memory) : VK_ERROR_OUT_OF_DEVICE_MEMORY;
  // Each step runs only if the one before it succeeded, so a single check below cleans up after
  // any of them.
  if (r == VK_SUCCESS) r = vkBindBufferMemory(dev, b.buffer, b.memory, 0);
  if (r == VK_SUCCESS) r = vkMapMemory(dev, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped);
  if (r != VK_SUCCESS) {
    drop(b);
    return failed("viewer buffer", r);
  }
  return b;
}

// Freeing the memory also ends its mapping, so no unmap is needed. Clearing b makes a second drop
// harmless and sets its size to 0, which FrameRoom compares.
void ViewerDraw::drop(Buffer& b) {
  if (b.buffer) vkDestroyBuffer(gpu_->device, b.buffer, nullptr);
  if (b.memory) vkFreeMemory(gpu_->device, b.memory, nullptr);
  b = {};
}

void ViewerDraw::dropTarget() {
  VkDevice dev = gpu_->device;
  if (view_) vkDestroyImageView(dev, view_, nullptr);
  if (image_) vkDestroyImage(dev, image_, nullptr);
  if (imageMemory_) vkFreeMemory(dev, imageMemory_, nullptr);
  view_ = VK_NULL_HANDLE, image_ = VK_NULL_HANDLE, imageMemory_ = VK_NULL_HANDLE;
  drop(back_);
  w_ = h_ = 0;
}

errs::Status ViewerDraw::Configure(uint32_t w, uint32_t h) {
  // An unchanged size keeps the target, so calling this before every draw costs nothing. After a
  // real change, the span from an earlier Draw points to freed memory.
  if (w == w_ && h == h_ && image_) return {};
  dropTarget();
  VkDevice dev = gpu_->device;
  VkImageCreateInfo ii{
      .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
      .imageType = VK_IMAGE_TYPE_2D,
      .format = VulkanFormat(format_),
      .extent = {w, h, 1},
      .mipLevels = 1,
      .arrayLayers = 1,
      .samples = VK_SAMPLE_COUNT_1_BIT,
      .tiling = VK_IMAGE_TILING_OPTIMAL,
      .usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
      .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
      .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED};
  if (VkResult r = vkCreateImage(dev, &ii, nullptr, &image_); r != VK_SUCCESS)
    return failed("viewer image", r);
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(dev, image_, &needs);
  auto type = gpu_->MemoryType(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  // Device-local memory is preferred for speed; failing that, any type the image accepts will do,
  // since the processor never maps it.
  if (!type) type = gpu_->MemoryType(needs.memoryTypeBits, 0);
  VkMemoryAllocateInfo alloc{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                             .allocationSize = needs.size,
                             .memoryTypeIndex = type.value_or(0)};
  VkResult r =
      type ? vkAllocateMemory(dev, &alloc, nullptr, &imageMemory_) : VK_ERROR_OUT_OF_DEVICE_MEMORY;
  if (r == VK_SUCCESS) r = vkBindImageMemory(dev, image_, imageMemory_, 0);
  VkImageViewCreateInfo vi{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
                           .image = image_,
                           .viewType = VK_IMAGE_VIEW_TYPE_2D,
                           .format = ii.format,
                           .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
  if (r == VK_SUCCESS) r = vkCreateImageView(dev, &vi, nullptr, &view_);
  if (r != VK_SUCCESS) {
    dropTarget();
    return failed("viewer image", r);
  }
  // Four bytes for each pixel, with no padding between rows: 1920 × 1080 takes 8294400 bytes. The
  // product is widened first so that it cannot wrap at 32 bits.
  auto back = buffer(uint64_t(w) * h * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  if (!back) {
    dropTarget();
    return back.error();
  }
  back_ = *back;
  // Stored last, so w_ and h_ name a size only when the image, its view and the read-back buffer
  // all exist.
  w_ = w, h_ = h;
  return {};
}

// Points the set at the current frameView_ and placement buffer. It must run again whenever the
// view is replaced, and never while a submitted draw still uses the set.
void ViewerDraw::bindFrame() {
  VkDescriptorBufferInfo place{place_.buffer, 0, VK_WHOLE_SIZE};
  VkWriteDescriptorSet writes[] = {
      {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
       .dstSet = set_,
       .dstBinding = 0,
       .descriptorCount = 1,
       .descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
       .pTexelBufferView = &frameView_},
      {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
       .dstSet = set_,
       .dstBinding = 1,
       .descriptorCount = 1,
       .descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
       .pBufferInfo = &place},
  };
  vkUpdateDescriptorSets(gpu_->device, 2, writes, 0, nullptr);
}

errs::Result<std::span<uint8_t>> ViewerDraw::FrameRoom(uint64_t bytes) {
  // Words of the shader: the frame rounded up to 4 bytes.
  const uint64_t size = (bytes + 3) / 4 * 4;
  // Compared after rounding, so frames of equal rounded size share the buffer and its binding.
  if (frame_.size != size) {
    if (frameView_) vkDestroyBufferView(gpu_->device, frameView_, nullptr);
    frameView_ = VK_NULL_HANDLE;
    drop(frame_);
    // Until new room is ready the count stays 0, and Draw refuses any frame that has pixels.
    frameBytes_ = 0;
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(gpu_->adapter, &props);
    // The limit counts texels, here words of 4 bytes, not bytes or pixels.
    if (size / 4 > props.limits.maxTexelBufferElements)
      return errs::Error("the frame is larger than the GPU reads in one buffer");
    auto made = buffer(size, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT);
    if (!made) return made.error();
    frame_ = *made;
    VkBufferViewCreateInfo vi{.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO,
                              .buffer = frame_.buffer,
                              .format = VK_FORMAT_R32_UINT,
                              .range = VK_WHOLE_SIZE};
    if (VkResult r = vkCreateBufferView(gpu_->device, &vi, nullptr, &frameView_); r != VK_SUCCESS)
      return failed("viewer frame", r);
    bindFrame();
  }
  // Kept unrounded, because Draw compares it with the exact byte count of the frame. The span is
  // valid until a call with another rounded size.
  frameBytes_ = bytes;
  return std::span<uint8_t>(static_cast<uint8_t*>(frame_.mapped), bytes);
}

errs::Result<std::span<const uint8_t>> ViewerDraw::Draw(uint32_t sw, uint32_t sh, bool pq) {
  if (!image_) return errs::Error("the viewer's target is not configured");
  // Ties the sizes to the last FrameRoom call: 320 × 180 needs room for exactly 345600 bytes.
  // Otherwise the shader would read rows at the wrong places or past the frame.
  if (frameBytes_ != uint64_t(sw) * sh * 6)
    return errs::Error("no room holds a frame of that size");
  const Place place{sw, sh, float(w_), float(h_), pq ? 1u : 0u};
  std::memcpy(place_.mapped, &place, sizeof place);

  VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                 .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
  vkResetCommandBuffer(cb_, 0);
  vkBeginCommandBuffer(cb_, &begin);
  // The undefined old layout discards the previous picture, which is fine as the pass clears the
  // image anyway. No earlier access needs naming, since the previous draw was waited for.
  VkImageMemoryBarrier toDraw{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                              .dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                              .oldLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                              .newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                              .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                              .image = image_,
                              .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
  vkCmdPipelineBarrier(cb_, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1,
                       &toDraw);
  VkRenderingAttachmentInfo colour{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO,
                                   .imageView = view_,
                                   .imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                   .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
                                   .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
                                   .clearValue = {.color = {{0, 0, 0, 1}}}};
  VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO,
                     .renderArea = {{0, 0}, {w_, h_}},
                     .layerCount = 1,
                     .colorAttachmentCount = 1,
                     .pColorAttachments = &colour};
  vkCmdBeginRendering(cb_, &ri);
  VkViewport vp{0, 0, float(w_), float(h_), 0, 1};
  VkRect2D scissor{{0, 0}, {w_, h_}};
  vkCmdSetViewport(cb_, 0, 1, &vp);
  vkCmdSetScissor(cb_, 0, 1, &scissor);
  // Drawn at the size shown, the frame needs no fitting.
  vkCmdBindPipeline(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS,
                    sw == w_ && sh == h_ ? exact_ : pipeline_);
  vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_->layout, 0, 1, &set_, 0,
                          nullptr);
  // Three vertices with no vertex buffer bound, so the vertex shader must make their positions
  // itself.
  vkCmdDraw(cb_, 3, 1, 0, 0);
  vkCmdEndRendering(cb_);
  // Makes the finished colour writes visible to the copy and moves the image to the layout the
  // copy reads from.
  VkImageMemoryBarrier toCopy = toDraw;
  toCopy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
  toCopy.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  vkCmdPipelineBarrier(cb_, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &toCopy);
  // Row length and image height are left 0, which means tightly packed rows, as the size of back_
  // assumes.
  VkBufferImageCopy copy{.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
                         .imageExtent = {w_, h_, 1}};
  vkCmdCopyImageToBuffer(cb_, image_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, back_.buffer, 1, &copy);
  // The fence tells when the copy has ended but does not make its writes visible to the processor;
  // this barrier does.
  VkBufferMemoryBarrier toHost{.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER,
                               .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                               .dstAccessMask = VK_ACCESS_HOST_READ_BIT,
                               .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                               .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                               .buffer = back_.buffer,
                               .size = VK_WHOLE_SIZE};
  vkCmdPipelineBarrier(cb_, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                       nullptr, 1, &toHost, 0, nullptr);
  if (VkResult r = vkEndCommandBuffer(cb_); r != VK_SUCCESS) return failed("viewer draw", r);
  VkSubmitInfo si{
      .sType = VK_STRUCTURE_TYPE_SUBMIT_INFO, .commandBufferCount = 1, .pCommandBuffers = &cb_};
  {
    // Vulkan wants one thread at a time on a queue, and this one is shared through gpu_. The lock
    // ends before the wait, so others can submit while this draw runs.
    std::lock_guard l(gpu_->queueMu);
    if (VkResult r = vkQueueSubmit(gpu_->queue, 1, &si, done_); r != VK_SUCCESS)
      return failed("viewer draw", r);
  }
  VkResult r = vkWaitForFences(gpu_->device, 1, &done_, VK_TRUE, UINT64_MAX);
  // Reset before the result is looked at, so that the fence is ready for the next submit.
  vkResetFences(gpu_->device, 1, &done_);
  if (r != VK_SUCCESS) return failed("viewer draw", r);
  // The span looks into back_ itself: the next Draw overwrites it, so the caller must use or copy
  // it before then.
  return std::span<const uint8_t>(static_cast<const uint8_t*>(back_.mapped), back_.size);
}

}  // namespace tulvo::shell
