#include "internal/render/pixels.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#include "internal/text/parallel.h"

namespace tulvo::render {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the raw formats are little-endian and read as they lie");

constexpr int kChunk = 256;  // pixels a part of the conversions in

// The picture sized w × h, keeping its storage when it already is (a
// frame's pictures are converted into again and again), and how many of
// its pixels the raw bytes fill at bytesPerPixel; the rest is transparent.
size_t prepare(text::Pic& dst, int w, int h, size_t rawBytes, size_t bytesPerPixel) {
  if (dst.W != w || dst.H != h || dst.P.size() != size_t(std::max(w, 0)) * std::max(h, 0) * 4)
    dst = text::NewPic(w, h);
  const size_t n = std::min(size_t(dst.W) * size_t(dst.H), rawBytes / bytesPerPixel);
  std::fill(dst.P.begin() + std::ptrdiff_t(n * 4), dst.P.end(), 0.0f);
  return n;
}

// Each byte's value over 255, as the division gives it: a look-up costs
// less than a division a channel.
struct Units {
  float v[256];
  constexpr Units() : v{} {
    for (int i = 0; i < 256; ++i) v[i] = float(i) / 255.0f;
  }
};
constexpr Units kUnits;

// Four floats worked on at once, and four 32-bit integers.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

// Runs fn(from, to) over [0, n) pixels in chunks of 256 spread by Parallel.
template <class Fn>
void inChunks(size_t n, const Fn& fn) {
  text::Parallel(int(n / kChunk + 1), [&](int lo, int hi) {
    fn(std::min(size_t(lo) * kChunk, n), std::min(size_t(hi) * kChunk, n));
  });
}

}  // namespace

void Premult(std::span<const uint8_t> raw, text::Pic& dst, int w, int h) {
  size_t n = prepare(dst, w, h, raw.size(), 4);
  inChunks(n, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      const uint8_t* s = &raw[i * 4];
      float* d = &dst.P[i * 4];
      const float a = kUnits.v[s[3]];
      for (int c = 0; c < 3; c++) d[c] = kUnits.v[s[c]] * a;
      d[3] = a;
    }
  });
}

void Premult16(std::span<const uint8_t> raw, text::Pic& dst, int w, int h) {
  size_t n = prepare(dst, w, h, raw.size(), 8);
  inChunks(n, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      uint16_t word[4];
      std::memcpy(word, &raw[i * 8], 8);
      float* d = &dst.P[i * 4];
      float a = word[3] / 65535.0f;
      for (int c = 0; c < 3; c++) d[c] = word[c] / 65535.0f * a;
      d[3] = a;
    }
  });
}

void PremultF32(std::span<const uint8_t> raw, text::Pic& dst, int w, int h) {
  dst = text::NewPic(w, h);
  size_t plane = size_t(dst.W) * size_t(dst.H);
  // Planar: the pixels whose value in the last (alpha) plane is there.
  size_t floats = raw.size() / 4, n = 0;
  if (floats > 3 * plane) n = std::min(plane, floats - 3 * plane);
  auto at = [&](size_t p, size_t i) {
    float v;
    std::memcpy(&v, &raw[4 * (i + p * plane)], 4);
    return v;
  };
  inChunks(n, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      float a = std::clamp(at(3, i), 0.0f, 1.0f);
      float* d = &dst.P[i * 4];
      d[0] = at(2, i) * a;
      d[1] = at(0, i) * a;
      d[2] = at(1, i) * a;
      d[3] = a;
    }
  });
}

void RGB24(std::span<const float> canvas, std::span<uint8_t> out) {
  size_t n = std::min(canvas.size(), out.size());
  constexpr size_t kValues = 192;  // 64 pixels a part
  text::Parallel(int((n / 3) / 64 + 1), [&](int lo, int hi) {
    size_t to = std::min(size_t(hi) * kValues, n);
    const float* in = canvas.data();
    uint8_t* to8 = out.data();
    size_t i = std::min(size_t(lo) * kValues, n);
    // Four values at a time, each as the one-value loop below takes it.
    for (; i + 4 <= to; i += 4) {
      F4 v;
      std::memcpy(&v, in + i, sizeof v);
      v = v * 255.0f + 0.5f;
      v = v > 0.0f ? v : F4{};
      v = v < 255.0f ? v : F4{} + 255.0f;
      const I4 b = __builtin_convertvector(v, I4);
      for (int k = 0; k < 4; ++k) to8[i + size_t(k)] = uint8_t(b[k]);
    }
    for (; i < to; i++) {
      float v = in[i] * 255 + 0.5f;
      // NaN goes to 0 with the values below. Held in range before it is
      // cut to a byte.
      v = v > 0 ? v : 0.0f;
      v = v < 255.0f ? v : 255.0f;
      to8[i] = uint8_t(int(v));
    }
  });
}

bool OpaqueRGB24(std::span<const uint8_t> raw, int w, int h, std::span<uint8_t> out) {
  const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  if (raw.size() < n * 4 || out.size() < n * 3) return false;
  std::atomic<bool> opaque = true;
  inChunks(n, [&](size_t from, size_t to) {
    const uint8_t* s = raw.data();
    uint8_t* d = out.data();
    uint8_t all = 255;
    for (size_t i = from; i < to; i++) {
      d[i * 3] = s[i * 4];
      d[i * 3 + 1] = s[i * 4 + 1];
      d[i * 3 + 2] = s[i * 4 + 2];
      all &= s[i * 4 + 3];
    }
    if (all != 255) opaque = false;
  });
  return opaque;
}

}  // namespace tulvo::render
