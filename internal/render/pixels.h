// Conversions between the decoder's raw pixel formats, the float picture and
// the 8-bit RGB of the float canvas. Raw inputs carry straight alpha; the
// picture holds premultiplied colour. A raw frame shorter than w × h pixels
// fills what it holds and leaves the rest transparent.
#pragma once

#include <cstdint>
#include <span>

#include "internal/text/pic.h"

namespace tulvo::render {

// `rgba`: four bytes a pixel.
void Premult(std::span<const uint8_t> raw, text::Pic& dst, int w, int h);

// `rgba64le`: four little-endian 16-bit words a pixel.
void Premult16(std::span<const uint8_t> raw, text::Pic& dst, int w, int h);

// `gbrapf32le`: four planes of w·h little-endian floats, G, B, R, A. Alpha
// is held to 0..1; colours are not clamped.
void PremultF32(std::span<const uint8_t> raw, text::Pic& dst, int w, int h);

// The RGB canvas (three floats a pixel) as bytes, each clamp(v·255 + 0.5)
// cut to an integer; out holds as many bytes as the canvas values.
void RGB24(std::span<const float> canvas, std::span<uint8_t> out);

// `rgba` of w × h pixels, each opaque, as the rgb24 bytes the canvas drawn
// from it gives (RGB24 of the picture Premult makes): the colour bytes as
// they are. False, with out undefined, when raw or out (w × h × 3) is short
// or a pixel is not opaque.
bool OpaqueRGB24(std::span<const uint8_t> raw, int w, int h, std::span<uint8_t> out);

}  // namespace tulvo::render
