// One viewer's drawing on the GPU: the frame as the file holds it goes up,
// is fitted into an image of the target's size and comes back as pixels of
// the drawing format, rows packed.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <span>

#include "internal/errs/error.h"
#include "shell/viewer/viewer_gpu.h"

namespace tulvo::shell {

class ViewerDraw {
 public:
  static errs::Result<std::unique_ptr<ViewerDraw>> Make(std::shared_ptr<ViewerGpu> gpu,
                                                        ViewFormat format);
  ~ViewerDraw();
  ViewerDraw(const ViewerDraw&) = delete;
  ViewerDraw& operator=(const ViewerDraw&) = delete;

  // The target's size; the image is made again only when it changes.
  errs::Status Configure(uint32_t w, uint32_t h);
  // Room for a frame of that many bytes in the memory the GPU reads it
  // from, so the frame is read straight into it; kept while the size is.
  errs::Result<std::span<uint8_t>> FrameRoom(uint64_t bytes);
  // Draws the frame in the room (sw × sh pixels of three 16-bit samples;
  // pq says they are PQ code values) and answers the drawn pixels, 4 bytes
  // each, valid until the next call.
  errs::Result<std::span<const uint8_t>> Draw(uint32_t sw, uint32_t sh, bool pq);

 private:
  struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t size = 0;
    void* mapped = nullptr;
  };
  ViewerDraw(std::shared_ptr<ViewerGpu> gpu, ViewFormat f) : gpu_(std::move(gpu)), format_(f) {}
  errs::Status setUp();
  errs::Result<Buffer> buffer(uint64_t size, VkBufferUsageFlags usage);
  void drop(Buffer& b);
  void dropTarget();
  void bindFrame();

  std::shared_ptr<ViewerGpu> gpu_;
  ViewFormat format_;
  VkPipeline pipeline_ = VK_NULL_HANDLE, exact_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  VkCommandPool commands_ = VK_NULL_HANDLE;
  VkCommandBuffer cb_ = VK_NULL_HANDLE;
  VkFence done_ = VK_NULL_HANDLE;
  Buffer place_, frame_, back_;
  uint64_t frameBytes_ = 0;
  VkBufferView frameView_ = VK_NULL_HANDLE;
  VkImage image_ = VK_NULL_HANDLE;
  VkDeviceMemory imageMemory_ = VK_NULL_HANDLE;
  VkImageView view_ = VK_NULL_HANDLE;
  uint32_t w_ = 0, h_ = 0;
};

}  // namespace tulvo::shell
