/*
 * Works out where each sample of a raw YUV frame lies and reads it back. FormOf finds the pixel
 * format in a table and lays the planes end to end without row padding; sample turns those offsets
 * and strides into a byte position. It needs raw to hold the whole frame and coordinates inside
 * the plane, which chroma ensures by clamping before it blends four samples.
 */
#include "internal/gpu/wire/form.h"

#include <algorithm>
#include <cmath>

namespace tulvo::gpu {
namespace {

struct PixLayout {
  std::string_view pix;
  std::uint32_t bytes, depth, sx, sy;
  bool semi, high, alpha;
};

// The raw YUV formats the GPU path reads.
constexpr PixLayout kLayouts[] = {
    {"nv12", 1, 8, 1, 1, true, false, false},
    {"p010le", 2, 10, 1, 1, true, true, false},
    {"yuv420p", 1, 8, 1, 1, false, false, false},
    {"yuv422p", 1, 8, 1, 0, false, false, false},
    {"yuv444p", 1, 8, 0, 0, false, false, false},
    {"yuv420p10le", 2, 10, 1, 1, false, false, false},
    {"yuv422p10le", 2, 10, 1, 0, false, false, false},
    {"yuv422p12le", 2, 12, 1, 0, false, false, false},
    {"yuv444p10le", 2, 10, 0, 0, false, false, false},
    {"yuv444p12le", 2, 12, 0, 0, false, false, false},
    {"yuva444p10le", 2, 10, 0, 0, false, false, true},
    {"yuva444p12le", 2, 12, 0, 0, false, false, true},
};

// Rounds up, so an odd last column or row keeps its chroma: side 5 at shift 1 gives 3.
std::uint64_t chromaSide(std::uint64_t side, std::uint32_t shift) {
  return (side + (std::uint64_t{1} << shift) - 1) >> shift;
}

}  // namespace

std::pair<Form, bool> FormOf(std::string_view pix, std::uint32_t w, std::uint32_t h,
                             std::string_view matrix, bool full) {
  Form f{.W = w, .H = h, .full = full};
  if (matrix == "601" || matrix == "bt601" || matrix == "bt470bg" || matrix == "smpte170m") {
    f.kr = 0.299;
    f.kb = 0.114;
  } else if (matrix == "2020" || matrix == "bt2020" || matrix == "bt2020nc") {
    f.kr = 0.2627;
    f.kb = 0.0593;
  } else {
    f.kr = 0.2126;
    f.kb = 0.0722;
  }
  auto it = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                         [&](const PixLayout& l) { return l.pix == pix; });
  if (it == std::end(kLayouts)) return {f, false};
  f.bytes = it->bytes;
  f.depth = it->depth;
  f.sx = it->sx;
  f.sy = it->sy;
  f.semi = it->semi;
  f.high = it->high;
  f.alpha = it->alpha;

  // For yuv420p at 4 × 4, cw and ch are 2: Cb starts at 16, Cr at 20, and size is 24.
  const std::uint64_t b = f.bytes, cw = chromaSide(w, f.sx), ch = chromaSide(h, f.sy);
  std::uint64_t end = std::uint64_t{w} * h * b;
  f.stride[0] = static_cast<std::uint32_t>(w * b);
  if (f.semi) {
    f.off[1] = static_cast<std::uint32_t>(end);
    f.stride[1] = static_cast<std::uint32_t>(cw * 2 * b);
    end += cw * ch * 2 * b;
  } else {
    f.off[1] = static_cast<std::uint32_t>(end);
    f.stride[1] = static_cast<std::uint32_t>(cw * b);
    f.off[2] = static_cast<std::uint32_t>(end + cw * ch * b);
    f.stride[2] = static_cast<std::uint32_t>(cw * b);
    end = b * (std::uint64_t{w} * h + 2 * cw * ch);
  }
  if (f.alpha) {
    f.off[3] = static_cast<std::uint32_t>(end);
    f.stride[3] = static_cast<std::uint32_t>(w * b);
    end += std::uint64_t{w} * h * b;
  }
  f.size = end;
  return {f, true};
}

float Form::sample(std::span<const std::uint8_t> raw, int plane, int x, int y, int c) const {
  std::size_t pos;
  if (semi && plane == 1) {
    pos = off[1] + std::size_t(y) * stride[1] + std::size_t(2 * x + c) * bytes;
  } else {
    if (plane == 1 && c == 1) plane = 2;
    pos = off[plane] + std::size_t(y) * stride[plane] + std::size_t(x) * bytes;
  }
  std::uint32_t v = raw[pos];
  if (bytes != 1) v |= std::uint32_t{raw[pos + 1]} << 8;
  // A 10-bit value in the high bits moves down by 6, so 32768 reads as 512, on the same scale as
  // the low-bit formats.
  if (bytes != 1 && high) v >>= 16 - depth;
  return static_cast<float>(v);
}

float Form::chroma(std::span<const std::uint8_t> raw, int x, int y, int c) const {
  const double cw = static_cast<double>(chromaSide(W, sx)), ch = static_cast<double>(chromaSide(H, sy));
  double cx = x / std::ldexp(1.0, static_cast<int>(sx));
  // Row y = 1 gives 0.25, three quarters of chroma row 0 and one of row 1; y = 0 gives -0.25,
  // which the clamp below brings to 0.
  double cy = sy == 0 ? y : (y - 0.5) * 0.5;
  cx = std::clamp(cx, 0.0, cw - 1);
  cy = std::clamp(cy, 0.0, ch - 1);
  const int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
  // At the last column or row the neighbour is the sample itself, so the blend stays inside the
  // plane.
  const int x1 = std::min(x0 + 1, static_cast<int>(cw) - 1), y1 = std::min(y0 + 1, static_cast<int>(ch) - 1);
  const double fx = cx - x0, fy = cy - y0;
  auto s = [&](int sx_, int sy_) { return double(sample(raw, 1, sx_, sy_, c)); };
  double top = s(x0, y0) * (1 - fx) + s(x1, y0) * fx;
  double bottom = s(x0, y1) * (1 - fx) + s(x1, y1) * fx;
  return static_cast<float>(top * (1 - fy) + bottom * fy);
}

}  // namespace tulvo::gpu
