/*
 * Converts limited-range 4:2:0 planes to float RGBA by table lookup, one table entry per code
 * value, so the matrix is worked out 256 times and not per pixel. The frame's byte count serves
 * both as the plane layout and as the check that the input is long enough.
 */
#include "internal/server/picture/yuv_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "internal/text/parallel.h"

namespace tulvo::picture {

namespace {

// A channel as the byte nearest it, over 255 as a decoded byte reads.
float unit(float v) { return std::round(std::clamp(v * 255.0f, 0.0f, 255.0f)) / 255.0f; }

}  // namespace

size_t YUV420FrameBytes(int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  // Odd sizes round the chroma up: 5 × 3 has chroma planes of 3 × 2, so 15 + 2 · 6 = 27 bytes.
  const size_t cw = size_t(w + 1) / 2, ch = size_t(h + 1) / 2;
  return size_t(w) * size_t(h) + 2 * cw * ch;
}

void YUV420ToPic(std::span<const uint8_t> planes, int w, int h, YUVMatrix m, text::Pic& p) {
  // A picture already of this size keeps its buffer; the loops below overwrite each channel.
  if (p.W != w || p.H != h || p.P.size() != size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4)
    p = text::NewPic(w, h);
  // Must come before the plane pointers are used, which trust the length.
  if (planes.size() < YUV420FrameBytes(w, h)) {
    std::fill(p.P.begin(), p.P.end(), 0.0f);
    return;
  }
  const size_t W = size_t(w), H = size_t(h), cw = (W + 1) / 2;
  const uint8_t* yPlane = planes.data();
  const uint8_t* cbPlane = yPlane + W * H;
  const uint8_t* crPlane = cbPlane + cw * ((H + 1) / 2);
  const double kg = 1 - m.kr - m.kb;
  // Per code value: Y' and the chroma's shares of R, G and B.
  std::array<float, 256> luma{}, rCr{}, gCb{}, gCr{}, bCb{};
  for (int v = 0; v < 256; ++v) {
    // Codes 16 and 235 give 0 and 1, and chroma 128 gives 0; codes beyond the range overshoot and
    // are clamped by unit.
    const double y = (v - 16) / 219.0, c = (v - 128) / 224.0;
    luma[size_t(v)] = float(y);
    rCr[size_t(v)] = float(2 * (1 - m.kr) * c);
    bCb[size_t(v)] = float(2 * (1 - m.kb) * c);
    gCb[size_t(v)] = float(-2 * (1 - m.kb) * m.kb / kg * c);
    gCr[size_t(v)] = float(-2 * (1 - m.kr) * m.kr / kg * c);
  }
  float* out = p.P.data();
  // Bands may split a chroma block's two rows: the planes are only read, and each row writes its
  // own pixels.
  text::Parallel(h, [&](int lo, int hi) {
    for (size_t y = size_t(lo); y < size_t(hi); ++y) {
      const uint8_t* cb = cbPlane + (y / 2) * cw;
      const uint8_t* cr = crPlane + (y / 2) * cw;
      for (size_t x = 0; x < W; ++x) {
        const float l = luma[yPlane[y * W + x]];
        const uint8_t b = cb[x / 2], r = cr[x / 2];
        float* px = out + (y * W + x) * 4;
        px[0] = unit(l + rCr[r]);
        px[1] = unit(l + gCb[b] + gCr[r]);
        px[2] = unit(l + bCb[b]);
        px[3] = 1.0f;
      }
    }
  });
}

}  // namespace tulvo::picture
