// The backend's shared file, mapped for reading and writing. Kept from one
// request to the next while the path and the file's length stay the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::gpu {

class SharedMap {
 public:
  SharedMap() = default;
  SharedMap(const SharedMap&) = delete;
  SharedMap& operator=(const SharedMap&) = delete;
  ~SharedMap();

  // Maps the file at path unless it is mapped already at its present
  // length; on failure "{path}: {the system's text}", and the old mapping stays.
  errs::Status Map(const std::string& path);
  // Whether the file at path is mapped already at its present length.
  bool Holds(const std::string& path) const;

  std::uint64_t size() const { return size_; }
  // The bytes [off, off + n), or "{n} bytes at {off} are past the shared memory's {size}".
  errs::Result<std::span<const std::byte>> Region(std::uint64_t off, std::uint64_t n) const;
  std::byte* data() { return base_; }
  // How many times a file was mapped, so a reuse can be told from a remap.
  std::uint64_t Mappings() const { return mappings_; }

 private:
  void unmap();

  std::string path_;
  std::byte* base_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t mappings_ = 0;
};

}  // namespace tulvo::gpu
