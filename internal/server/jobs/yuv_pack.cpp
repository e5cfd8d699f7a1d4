#include "internal/server/jobs/yuv_pack.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include <fmt/format.h>

#include "internal/server/picture/yuv_picture.h"
#include "internal/text/parallel.h"

namespace tulvo::jobs {

namespace {

// BT.709 into 8-bit limited range, in fixed point of 16 fraction bits:
// luma from one pixel, chroma from the sum of the four of its block.
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr double yScale = 219.0 / 255.0, cScale = 224.0 / 255.0;
constexpr double cbS = cScale / (2 * (1 - kb)), crS = cScale / (2 * (1 - kr));
constexpr int shift = 16;
constexpr int fix(double v) { return int(v * (1 << shift) + (v < 0 ? -0.5 : 0.5)); }
constexpr int yR = fix(yScale * kr), yG = fix(yScale * kg), yB = fix(yScale * kb);
constexpr int cbR = fix(-cbS * kr / 4), cbG = fix(-cbS * kg / 4), cbB = fix(cScale / 8);
constexpr int crR = fix(cScale / 8), crG = fix(-crS * kg / 4), crB = fix(-crS * kb / 4);
constexpr int half = 1 << (shift - 1);
constexpr int yOff = (16 << shift) + half, cOff = (128 << shift) + half;

// A pixel's 8-bit channels; a, where the frame has it, only tells whether
// the pixel is opaque.
struct RGB {
  int r, g, b, a = 255;
};

// A canvas value as the byte an rgb24 frame holds (NaN gives 0); max and
// min in this order compile to the processor's own, without branches.
int byteOf(float v) { return int(std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f))); }

uint8_t lumaOf(RGB v) { return uint8_t((yOff + yR * v.r + yG * v.g + yB * v.b) >> shift); }
uint8_t chromaOf(int v) { return uint8_t(std::clamp(v >> shift, 0, 255)); }

// Fills out from px(i), the 8-bit R, G, B of pixel i; false when a pixel's
// a is not 255. A last odd row or column stands for the missing one, so its
// block's chroma is its own.
template <class Px>
bool pack(int w, int h, std::span<uint8_t> out, const Px& px) {
  if (w <= 0 || h <= 0) return true;
  const size_t W = size_t(w), H = size_t(h), cw = (W + 1) / 2, ch = (H + 1) / 2;
  uint8_t* yPlane = out.data();
  uint8_t* cbPlane = yPlane + W * H;
  uint8_t* crPlane = cbPlane + cw * ch;
  std::atomic<bool> opaque = true;
  text::Parallel(int(ch), [&](int lo, int hi) {
    int all = 255;
    for (size_t cy = size_t(lo); cy < size_t(hi); ++cy) {
      const size_t y0 = cy * 2, y1 = y0 + 1 < H ? y0 + 1 : y0;
      for (size_t cx = 0; cx < cw; ++cx) {
        const size_t x0 = cx * 2, x1 = x0 + 1 < W ? x0 + 1 : x0;
        const RGB a = px(y0 * W + x0), b = px(y0 * W + x1), c = px(y1 * W + x0),
                  d = px(y1 * W + x1);
        yPlane[y0 * W + x0] = lumaOf(a);
        yPlane[y0 * W + x1] = lumaOf(b);
        yPlane[y1 * W + x0] = lumaOf(c);
        yPlane[y1 * W + x1] = lumaOf(d);
        const int r = a.r + b.r + c.r + d.r, g = a.g + b.g + c.g + d.g, bl = a.b + b.b + c.b + d.b;
        cbPlane[cy * cw + cx] = chromaOf(cOff + cbR * r + cbG * g + cbB * bl);
        crPlane[cy * cw + cx] = chromaOf(cOff + crR * r + crG * g + crB * bl);
        all &= a.a & b.a & c.a & d.a;
      }
    }
    if (all != 255) opaque = false;
  });
  return opaque;
}

void checkSizes(size_t in, size_t needIn, size_t out, int w, int h) {
  if (in < needIn || out < YUV420Bytes(w, h))
    throw std::length_error(fmt::format("a {}x{} frame needs {} values in and {} bytes out", w, h,
                                        needIn, YUV420Bytes(w, h)));
}

}  // namespace

size_t YUV420Bytes(int w, int h) { return picture::YUV420FrameBytes(w, h); }

void CanvasToYUV420(std::span<const float> canvas, int w, int h, std::span<uint8_t> out) {
  const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  checkSizes(canvas.size(), n * 3, out.size(), w, h);
  const float* c = canvas.data();
  pack(w, h, out, [c](size_t i) {
    return RGB{byteOf(c[i * 3]), byteOf(c[i * 3 + 1]), byteOf(c[i * 3 + 2])};
  });
}

void RGB24ToYUV420(std::span<const uint8_t> rgb, int w, int h, std::span<uint8_t> out) {
  const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  checkSizes(rgb.size(), n * 3, out.size(), w, h);
  const uint8_t* c = rgb.data();
  pack(w, h, out, [c](size_t i) { return RGB{c[i * 3], c[i * 3 + 1], c[i * 3 + 2]}; });
}

bool OpaqueYUV420(std::span<const uint8_t> rgba, int w, int h, std::span<uint8_t> out) {
  const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  if (rgba.size() < n * 4 || out.size() < YUV420Bytes(w, h)) return false;
  const uint8_t* c = rgba.data();
  return pack(w, h, out, [c](size_t i) {
    return RGB{c[i * 4], c[i * 4 + 1], c[i * 4 + 2], c[i * 4 + 3]};
  });
}

}  // namespace tulvo::jobs
