/*
 * Keeps one file mapped at a time, with the path and length that decide whether the next Map can
 * reuse it. Region checks ranges against that length, and its spans last only until a remap or the
 * destructor unmaps them.
 */
#include "gpu/src/engine/shared_map.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

namespace {

// Reads errno, so it has to run before a close that could change it.
errs::Error systemError(const std::string& path) {
  return errs::Error(fmt::format("{}: {}", path, std::strerror(errno)));
}

}  // namespace

SharedMap::~SharedMap() { unmap(); }

void SharedMap::unmap() {
  if (base_ != nullptr) munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
}

bool SharedMap::Holds(const std::string& path) const {
  struct stat seen;
  // The count tells a mapped empty file from no mapping, since base_ is null for both.
  return mappings_ > 0 && path == path_ && stat(path.c_str(), &seen) == 0 &&
         static_cast<std::uint64_t>(seen.st_size) == size_;
}

errs::Status SharedMap::Map(const std::string& path) {
  struct stat seen;
  if (stat(path.c_str(), &seen) != 0) return systemError(path);
  if (mappings_ > 0 && path == path_ && static_cast<std::uint64_t>(seen.st_size) == size_) {
    return {};
  }
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return systemError(path);
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    errs::Error failed = systemError(path);
    close(fd);
    return failed;
  }
  // The length comes from the open descriptor, as the path may have changed since the first stat.
  auto length = static_cast<std::uint64_t>(opened.st_size);
  void* base = nullptr;
  // An empty file has nothing to map; every region is past it.
  if (length > 0) {
    base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      errs::Error failed = systemError(path);
      close(fd);
      return failed;
    }
  }
  close(fd);  // the mapping outlives the descriptor
  // The old mapping goes only after every step that can fail.
  unmap();
  base_ = static_cast<std::byte*>(base);
  size_ = length;
  path_ = path;
  ++mappings_;
  return {};
}

errs::Result<std::span<const std::byte>> SharedMap::Region(std::uint64_t off,
                                                           std::uint64_t n) const {
  if (!RangeInside(off, n, size_)) {
    return errs::Error(
        fmt::format("{} bytes at {} are past the shared memory's {}", n, off, size_));
  }
  // Avoids arithmetic on the null base_ of an empty file.
  if (n == 0) return std::span<const std::byte>();
  return std::span<const std::byte>(base_ + off, n);
}

}  // namespace tulvo::gpu
