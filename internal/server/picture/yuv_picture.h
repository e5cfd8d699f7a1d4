// The planes of an 8-bit limited-range YUV 4:2:0 frame as an opaque
// picture, converted by the backend itself: the frame a clip decoded as its
// source's own planes shows when it must be drawn after all.
#pragma once

#include <cstdint>
#include <span>

#include "internal/text/pic.h"

namespace tulvo::picture {

// The luma weights of red and blue of a Y'CbCr matrix.
struct YUVMatrix {
  double kr, kb;
};
inline constexpr YUVMatrix kBT709{0.2126, 0.0722};
inline constexpr YUVMatrix kBT601{0.299, 0.114};

// Bytes of one w × h frame: the Y plane, then Cb and Cr of
// ceil(w / 2) × ceil(h / 2) each.
size_t YUV420FrameBytes(int w, int h);

// The frame (Y in 16..235, Cb and Cr in 16..240) into p as premultiplied
// RGBA of alpha 1, each channel the byte nearest the exact matrix's value:
// R = Y' + 2(1 − kr)Pr, B = Y' + 2(1 − kb)Pb, G = (Y' − kr·R − kb·B) / kg,
// with Y' = (Y − 16) / 219 and Pb, Pr = (Cb, Cr − 128) / 224. Each chroma
// sample stands for the 2 × 2 pixels of its block. Short planes leave p
// black and transparent.
void YUV420ToPic(std::span<const uint8_t> planes, int w, int h, YUVMatrix m, text::Pic& p);

}  // namespace tulvo::picture
