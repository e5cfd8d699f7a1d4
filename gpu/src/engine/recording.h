// Recording GPU work: one command buffer at a time (a layer's), its uploads,
// clears, copies and kernel runs in the order they are asked for, with a
// barrier after each so every step sees the one before.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "gpu/src/engine/arena.h"
#include "gpu/src/engine/gpu_buffer.h"
#include "gpu/src/engine/pipelines.h"

namespace tulvo::gpu {

// One binding of a kernel run: a buffer bound whole or from an offset, or
// parameter bytes (a block or a list of blocks) copied into the request's arena.
class Bind {
 public:
  Bind(const GpuBuffer& buffer) : buffer_(&buffer), size_(buffer.size) {}
  Bind(const GpuBuffer& buffer, std::uint64_t offset, std::uint64_t size)
      : buffer_(&buffer), offset_(offset), size_(size) {}
  // Bytes [offset, offset + size) of the buffer read, through a texels4
  // binding, as 8-bit RGBA texels (each channel / 255).
  static Bind rgba8(const GpuBuffer& buffer, std::uint64_t offset, std::uint64_t size) {
    Bind b(buffer, offset, size);
    b.texels_ = Texels::rgba8;
    return b;
  }
  // The same as 16-bit RGBA texels (each channel / 65535).
  static Bind rgba16(const GpuBuffer& buffer, std::uint64_t offset, std::uint64_t size) {
    Bind b(buffer, offset, size);
    b.texels_ = Texels::rgba16;
    return b;
  }
  template <class T>
  static Bind block(const T& value) {
    return Bind(std::as_bytes(std::span<const T, 1>(&value, 1)));
  }
  template <class T>
  static Bind list(std::span<const T> values) {
    return Bind(std::as_bytes(values));
  }

  const GpuBuffer* buffer() const { return buffer_; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t size() const { return size_; }
  std::span<const std::byte> bytes() const { return bytes_; }
  bool isRGBA8() const { return texels_ == Texels::rgba8; }
  bool isRGBA16() const { return texels_ == Texels::rgba16; }

 private:
  explicit Bind(std::span<const std::byte> bytes) : bytes_(bytes) {}
  const GpuBuffer* buffer_ = nullptr;
  std::uint64_t offset_ = 0, size_ = 0;
  std::span<const std::byte> bytes_;
  enum class Texels : std::uint8_t { floats, rgba8, rgba16 };
  Texels texels_ = Texels::floats;
};

// The resources of one request's work: command buffers, binding sets and the
// arena, all freed together after the request's one fence wait.
class Work {
 public:
  Work(Gpu& gpu, VkQueue queue, std::uint32_t family, const VkPhysicalDeviceLimits& limits,
       Pipelines& pipelines);
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  ~Work();

  VkCommandBuffer begin();
  void submit(VkCommandBuffer commands);
  // From hold on, submitted command buffers wait; release submits them
  // together, or with run false drops them.
  void hold();
  void release(bool run);
  // Waits for everything submitted; a lost device or a failed wait is fatal.
  void wait();

  VkDescriptorSet bindingSet(Kernel k);
  // A view of the bytes as texels of the format, kept until the wait.
  VkBufferView texelView(VkBuffer buffer, std::uint64_t offset, std::uint64_t size,
                         VkFormat format);
  Arena& arena() { return arena_; }
  Pipelines& pipelines() { return pipelines_; }
  const VkPhysicalDeviceLimits& limits() const { return limits_; }
  VkDevice device() const { return gpu_.device(); }

 private:
  Gpu& gpu_;
  VkQueue queue_;
  const VkPhysicalDeviceLimits& limits_;
  Pipelines& pipelines_;
  Arena arena_;
  VkCommandPool commandPool_ = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> commands_;
  std::size_t commandsUsed_ = 0;
  bool holding_ = false;
  std::vector<VkCommandBuffer> held_;
  std::vector<VkDescriptorPool> setPools_;
  std::vector<VkBufferView> views_;
  std::size_t setPool_ = 0;
  VkFence fence_ = VK_NULL_HANDLE;
};

class Recording {
 public:
  Recording(Work& work, VkCommandBuffer commands) : work_(&work), commands_(commands) {}

  // The bytes go into the arena now; their copy into dst is recorded here.
  void Upload(const GpuBuffer& dst, std::uint64_t dstOffset, std::span<const std::byte> bytes);
  // Zeroes size bytes from off (both rounded to whole 32-bit words).
  void Zero(const GpuBuffer& dst, std::uint64_t offset, std::uint64_t size);
  // Zeroes each [from, to) byte range of dst (whole words), one barrier after all.
  void ZeroRanges(const GpuBuffer& dst,
                  std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges);
  void Copy(const GpuBuffer& src, std::uint64_t srcOffset, const GpuBuffer& dst,
            std::uint64_t dstOffset, std::uint64_t size);
  // One compute pass: the kernel (built for the features given) with its
  // bindings in order, over the workgroups.
  void Run(Kernel k, std::initializer_list<Bind> binds, std::uint32_t x, std::uint32_t y,
           std::uint32_t z = 1, std::uint32_t features = allFeatures);
  // The same over x × y workgroups, the kernel built with features[i] as its constant i.
  void Run(Kernel k, std::initializer_list<Bind> binds, std::uint32_t x, std::uint32_t y,
           std::span<const std::uint32_t> features);
  // A 16 × 16 kernel's pass over the workgroups that hold the pixels of the
  // box [x0, x1) × [y0, y1); records nothing for an empty box.
  void RunOver(Kernel k, std::initializer_list<Bind> binds, const std::array<std::uint32_t, 4>& box,
               std::uint32_t features = allFeatures);
  // A one-dimensional kernel of `local` work items a group over work items
  // [first, end); records nothing for an empty range.
  void RunSpan(Kernel k, std::initializer_list<Bind> binds, std::uint32_t local,
               std::uint64_t first, std::uint64_t end, std::uint32_t features = allFeatures);

  VkCommandBuffer commands() const { return commands_; }

 private:
  void barrier();
  void run(Kernel k, std::initializer_list<Bind> binds, std::array<std::uint32_t, 3> base,
           std::array<std::uint32_t, 3> groups, VkPipeline pipeline);

  Work* work_;
  VkCommandBuffer commands_;
};

}  // namespace tulvo::gpu
