// The per-request host-visible memory that parameter blocks and uploads are
// written into before the GPU reads them. Emptied after each request's wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gpu/src/engine/gpu_buffer.h"

namespace tulvo::gpu {

class Arena {
 public:
  struct Piece {
    VkBuffer buffer;
    std::uint64_t offset;
  };

  explicit Arena(Gpu& gpu) : gpu_(gpu) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Copies the bytes in at an offset that is a multiple of align (a power of two).
  Piece put(std::span<const std::byte> bytes, std::uint64_t align);
  // All earlier pieces are free again; a request that needed several chunks
  // leaves one chunk big enough for all of them.
  void reset();

 private:
  Gpu& gpu_;
  std::vector<GpuBuffer> chunks_;
  std::uint64_t used_ = 0;   // in the last chunk
  std::uint64_t total_ = 0;  // across chunks, for the next reset
};

}  // namespace tulvo::gpu
