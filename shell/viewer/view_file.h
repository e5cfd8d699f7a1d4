// The shell's side of a native viewer's frame file: only this user's own
// regular file in the view folder is taken, and only with a header whose
// sizes the file can hold.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "internal/errs/error.h"
#include "internal/osproc/fd.h"

namespace tulvo::shell {

inline constexpr char kNotAViewFile[] = "not a viewer file this app reads";
inline constexpr uint32_t kMostSlots = 64;

struct ViewHeader {
  uint32_t width = 0, height = 0, slots = 0;
};

// The file's numbers are little-endian.
inline uint32_t LittleU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Where slot 0's pixels start: the header and slot headers rounded up to a page.
uint64_t PixelBase(uint32_t slots);
// The bytes a file of that header needs.
uint64_t NeededLength(const ViewHeader& h);

class ViewFile {
 public:
  // Opens path for reading and writing and checks its header. folder is
  // the view folder; tests name their own.
  static errs::Result<std::shared_ptr<ViewFile>> Open(const std::string& path,
                                                     const std::string& folder);
  static errs::Result<std::shared_ptr<ViewFile>> Open(const std::string& path);

  const ViewHeader& Header() const { return header_; }
  // Whether the file still holds all its header names; the backend never
  // shrinks it, another writer might.
  bool LongEnough() const;
  // Positioned reads and writes of exactly the bytes given.
  bool ReadAt(uint64_t offset, std::span<uint8_t> into) const;
  bool WriteAt(uint64_t offset, std::span<const uint8_t> bytes) const;

 private:
  ViewFile(osproc::Fd fd, ViewHeader h) : fd_(std::move(fd)), header_(h) {}
  osproc::Fd fd_;
  ViewHeader header_;
};

}  // namespace tulvo::shell
