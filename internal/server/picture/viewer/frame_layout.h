// The frame file's layout alone, shared by the backend that writes it and
// the shell that reads it: a 64-byte header, twelve 32-byte slot headers
// and twelve frames of three little-endian 16-bit samples a pixel.
#pragma once

#include <cstdint>

namespace tulvo::viewer {

// Where the backend makes the files and the shell alone takes them from.
inline constexpr char kViewFolder[] = "/dev/shm";
inline constexpr char kViewPrefix[] = "tulvo-view";

inline constexpr char kMagic[] = "TLVW";
inline constexpr int kSlots = 12;  // as the backend writes them
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kRGB48 = 1;  // the pixel form: "rgb48le"
inline constexpr uint64_t kGenAt = 24;
inline constexpr uint64_t kShownAt = 28;
inline constexpr uint64_t kSlotsAt = 64;
inline constexpr uint64_t kSlotHeader = 32;
inline constexpr uint64_t kPixelsAt = 4096;
inline constexpr int kBytesPerPixel = 6;
inline constexpr int kSmallest = 16, kLargest = 8192;

// Where slot i's sequence word lies; its frame, generation and flag follow.
constexpr uint64_t SeqAt(int i) { return kSlotsAt + kSlotHeader * uint64_t(i); }
constexpr uint64_t FrameBytes(int w, int h) { return uint64_t(w) * uint64_t(h) * kBytesPerPixel; }
constexpr uint64_t PixelsAt(int i, int w, int h) {
  return kPixelsAt + uint64_t(i) * FrameBytes(w, h);
}
// The file's whole length, fixed at open.
constexpr uint64_t FileSize(int w, int h) { return kPixelsAt + kSlots * FrameBytes(w, h); }

}  // namespace tulvo::viewer
