/*
 * Hands out aligned pieces of mapped buffers by moving an offset along the last chunk. When that
 * is full, put() adds a larger chunk and keeps the earlier ones, since pieces already returned
 * name their buffers. reset() ends the life of every piece, so it must wait until the GPU has
 * finished with them.
 */
#include "gpu/src/engine/arena.h"

#include <algorithm>
#include <cstring>

namespace tulvo::gpu {

namespace {

constexpr VkBufferUsageFlags arenaUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                          VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                          VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
constexpr std::uint64_t firstChunk = 1 << 20;

std::uint64_t alignUp(std::uint64_t n, std::uint64_t align) {
  return (n + align - 1) & ~(align - 1);
}

}  // namespace

Arena::~Arena() {
  for (GpuBuffer& c : chunks_) gpu_.release(c);
}

Arena::Piece Arena::put(std::span<const std::byte> bytes, std::uint64_t align) {
  std::uint64_t at = chunks_.empty() ? 0 : alignUp(used_, align);
  if (chunks_.empty() || at + bytes.size() > chunks_.back().size) {
    // Half, so that the doubling below makes the first chunk 1 MiB.
    std::uint64_t last = chunks_.empty() ? firstChunk / 2 : chunks_.back().size;
    chunks_.push_back(
        gpu_.make(std::max<std::uint64_t>(last * 2, alignUp(bytes.size(), 256)), arenaUsage, true));
    at = 0;
  }
  GpuBuffer& chunk = chunks_.back();
  if (!bytes.empty())
    std::memcpy(static_cast<std::byte*>(chunk.mapped) + at, bytes.data(), bytes.size());
  used_ = at + bytes.size();
  // Counting the whole align covers the worst padding, so the single chunk reset() makes can hold
  // the same puts again.
  total_ += bytes.size() + align;
  return {chunk.buffer, at};
}

void Arena::reset() {
  if (chunks_.size() > 1) {
    std::uint64_t want = alignUp(total_, 256);
    for (GpuBuffer& c : chunks_) gpu_.release(c);
    chunks_.clear();
    chunks_.push_back(gpu_.make(std::max(want, firstChunk), arenaUsage, true));
  }
  used_ = 0;
  total_ = 0;
}

}  // namespace tulvo::gpu
