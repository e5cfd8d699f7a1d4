// The layout of a native viewer's frame file, the contract with the
// shell's reader: a 64-byte header, twelve 32-byte slot headers and twelve
// frames of three little-endian 16-bit samples a pixel.
#pragma once

#include <cstdint>
#include <span>

namespace tulvo::viewer {

inline constexpr int kSlots = 12;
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

// An asked width or height as a viewer takes it: held to 16..8192 and
// made even, halves rounded up.
int EvenSide(int64_t asked);

// The 64-byte header with the generation and shown −1.
void Header(std::span<uint8_t, 64> out, int w, int h, uint32_t gen);

// The next odd sequence word after seq (odd while a slot is written), and
// never one whose even successor wraps to 0, which means never written.
uint32_t OddAfter(uint32_t seq);

// The float RGB canvas as the file's pixels: each sample clipped to 0..1
// and scaled to 16 bits, split over worker tasks.
void Pack(std::span<const float> canvas, std::span<uint8_t> pixels);

}  // namespace tulvo::viewer
