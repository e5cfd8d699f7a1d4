// A shared file mapped into the backend, for the GPU client, which copies
// tens of megabytes through its file every frame over many threads:
// positioned writes to one file take its lock in turn, copies into a
// mapping do not. Only for a helper that runs no outside code, as the GPU
// helper: one that shrank the file would end this process (SIGBUS), so the
// plug-in hosts keep WriteAt and ReadAt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "internal/errs/error.h"
#include "internal/plughost/shared_file.h"

namespace tulvo::plughost {

class SharedMap {
 public:
  // Maps nothing yet; the file must outlive the map.
  explicit SharedMap(SharedFile& file) : file_(file) {}
  SharedMap(const SharedMap&) = delete;
  SharedMap& operator=(const SharedMap&) = delete;

  // Makes the file and the mapping at least size bytes long; neither ever
  // shrinks. Growing maps the file anew, which ends earlier Bytes() unless
  // their mapping is held.
  errs::Status Reserve(uint64_t size);
  // The mapped bytes, all of them resident.
  std::span<std::byte> Bytes() const { return {base_.get(), size_}; }
  // The current mapping, kept while the result lives even once the file
  // is mapped anew: its Bytes() stay readable (the file never shrinks).
  std::shared_ptr<std::byte> Held() const { return base_; }

 private:
  SharedFile& file_;
  std::shared_ptr<std::byte> base_;
  uint64_t size_ = 0;
};

}  // namespace tulvo::plughost
