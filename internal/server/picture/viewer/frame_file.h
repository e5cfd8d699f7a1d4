// Writing a native viewer's frame file: its header, the slots' sequence
// words and the packed pixels (the layout is frame_layout.h).
#pragma once

#include <cstdint>
#include <span>

#include "internal/server/picture/viewer/frame_layout.h"

namespace tulvo::viewer {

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

// Pack on the calling thread alone: the same bytes, for a part of the
// canvas and the pixels under it.
void PackRows(std::span<const float> canvas, std::span<uint8_t> pixels);

// rgba of w × h pixels, each opaque, as the file's pixels Pack makes of the
// canvas drawn from them: each byte's value over 255, scaled. False, with
// pixels undefined, when rgba or pixels is short or a pixel is not opaque.
bool OpaqueRGB48(std::span<const uint8_t> rgba, int w, int h, std::span<uint8_t> pixels);

}  // namespace tulvo::viewer
