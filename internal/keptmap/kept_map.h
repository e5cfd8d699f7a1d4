// The shared file that a helper's render requests name, mapped whole for
// reading and writing and kept mapped from one request to the next while
// the name still leads to the same file at the same length: mapping a
// picture's or a sound's worth of pages and letting them go again costs
// more than the work a request does with them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tulvo::keptmap {

class KeptMap {
 public:
  KeptMap() = default;
  ~KeptMap();
  KeptMap(const KeptMap&) = delete;
  KeptMap& operator=(const KeptMap&) = delete;

  // Opens the file at path for reading and writing (never making it) and
  // learns its length: 0, or the errno of the failure. Each request opens
  // the name anew, so a file replaced under it, shortened or lengthened is
  // seen. A failure lets the kept mapping go.
  int open(const std::string& path);
  // The length of the file last opened.
  uint64_t length() const { return openedSize_; }

  // The opened file mapped whole (no bytes for an empty file): the kept
  // mapping when it is of that file at that length, else a new one; 0 or
  // the errno of the failure. The file is closed either way; the mapping
  // needs no descriptor.
  int map();
  unsigned char* bytes() const { return bytes_; }
  // Whether the last map made its mapping anew, none of it touched yet.
  bool fresh() const { return fresh_; }

 private:
  void closeOpened();
  void unmap();

  int fd_ = -1;
  dev_t openedDev_ = 0;
  ino_t openedIno_ = 0;
  uint64_t openedSize_ = 0;

  unsigned char* bytes_ = nullptr;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  uint64_t size_ = 0;
  bool mapped_ = false;
  bool fresh_ = false;
};

}  // namespace tulvo::keptmap
