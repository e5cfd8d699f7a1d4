/*
 * Grows the file and replaces its mapping when more room is wanted.
 */
#include "internal/plughost/shared_map.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace tulvo::plughost {

errs::Status SharedMap::Reserve(uint64_t size) {
  if (size <= size_) return {};
  // The file grows before it is mapped, since touching mapped pages past its end raises SIGBUS.
  if (errs::Status grown = file_.Grow(size); !grown) return grown;
  // Populated now: the first frame would otherwise fault in every page.
  void* base =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, file_.Fd(), 0);
  if (base == MAP_FAILED)
    return errs::Error::System("map", file_.Path(),
                               std::error_code(errno, std::generic_category()));
  // The deleter keeps its own size, so an old mapping still held elsewhere is later unmapped at
  // its own length.
  base_ = std::shared_ptr<std::byte>(static_cast<std::byte*>(base),
                                     [size](std::byte* b) { ::munmap(b, size); });
  size_ = size;
  return {};
}

}  // namespace tulvo::plughost
