#include "internal/server/picture/viewer/frame_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal/text/parallel.h"

namespace tulvo::viewer {
namespace {

constexpr int64_t kPart = 1024;  // pixels a worker task takes at a time

void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// One canvas sample as the file holds it, written so that a NaN becomes 0.
constexpr uint16_t sampleOf(float v) {
  const float x = v * 65535.0f + 0.5f;
  return uint16_t(x > 0 ? std::min(x, 65535.0f) : 0.0f);
}

// Each byte's sample: the canvas drawn from a byte holds its value over 255.
struct Samples {
  uint16_t v[256];
  constexpr Samples() : v{} {
    for (int i = 0; i < 256; ++i) v[i] = sampleOf(float(i) / 255.0f);
  }
};
constexpr Samples kSamples;

// Runs fn(from, to) over [0, n) pixels in parts that each worker takes in
// turn once it is free, so that one the system holds up holds back only
// the part it has.
template <class Fn>
void inParts(int64_t n, const Fn& fn) {
  text::Claiming(int(n / kPart + 1), [&](const std::function<int()>& next) {
    for (int64_t p; (p = next()) >= 0;) fn(std::min(n, p * kPart), std::min(n, (p + 1) * kPart));
  });
}

// Pixels [lo, hi) of the canvas into pixels, each sample as sampleOf
// takes it, so that any split of the canvas packs the same bytes.
void packPart(const float* in, uint8_t* out, int64_t lo, int64_t hi) {
  static_assert(std::endian::native == std::endian::little, "samples are stored as they lie");
  using F4 = float __attribute__((vector_size(16)));
  using I4 = int32_t __attribute__((vector_size(16)));
  using U4 = uint16_t __attribute__((vector_size(8)));
  const int64_t to = hi * 3;
  int64_t i = lo * 3;
#if defined(__SSE2__)
  // Eight samples at a time (a NaN meets max as its first operand and
  // gives 0). SSE2 packs words signed only, so the samples are packed about
  // 32768 and flipped back.
  const __m128 scale = _mm_set1_ps(65535.0f), half = _mm_set1_ps(0.5f), none = _mm_setzero_ps();
  const __m128i mid = _mm_set1_epi32(32768), flip = _mm_set1_epi16(int16_t(0x8000));
  auto sampled = [&](const float* at) {
    const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(at), scale), half);
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, none), scale)), mid);
  };
  for (; i + 8 <= to; i += 8) {
    const __m128i v = _mm_packs_epi32(sampled(in + i), sampled(in + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_xor_si128(v, flip));
  }
#endif
  for (; i + 4 <= to; i += 4) {
    F4 x;
    std::memcpy(&x, in + i, sizeof x);
    x = x * 65535.0f + 0.5f;
    x = x > 0.0f ? x : F4{};
    x = x < 65535.0f ? x : F4{} + 65535.0f;
    const U4 v = __builtin_convertvector(__builtin_convertvector(x, I4), U4);
    std::memcpy(out + 2 * i, &v, sizeof v);
  }
  for (; i < to; ++i) {
    const uint16_t v = sampleOf(in[i]);
    std::memcpy(out + 2 * i, &v, 2);
  }
}

int64_t pixelsOf(std::span<const float> canvas, std::span<uint8_t> pixels) {
  return int64_t(std::min(canvas.size() / 3, pixels.size() / kBytesPerPixel));
}

}  // namespace

int EvenSide(int64_t asked) {
  const int64_t held = std::clamp<int64_t>(asked, kSmallest, kLargest);
  return int(2 * ((held + 1) / 2));
}

void Header(std::span<uint8_t, 64> out, int w, int h, uint32_t gen) {
  std::fill(out.begin(), out.end(), uint8_t(0));
  std::memcpy(out.data(), kMagic, 4);
  put32(&out[4], kVersion);
  put32(&out[8], uint32_t(w));
  put32(&out[12], uint32_t(h));
  put32(&out[16], kRGB48);
  put32(&out[20], kSlots);
  put32(&out[kGenAt], gen);
  put32(&out[kShownAt], uint32_t(-1));
}

uint32_t OddAfter(uint32_t seq) {
  const uint32_t odd = seq % 2 == 0 ? seq + 1 : seq + 2;
  return odd == UINT32_MAX ? 1 : odd;
}

void Pack(std::span<const float> canvas, std::span<uint8_t> pixels) {
  inParts(pixelsOf(canvas, pixels), [from = canvas.data(), into = pixels.data()](
                                        int64_t lo, int64_t hi) { packPart(from, into, lo, hi); });
}

void PackRows(std::span<const float> canvas, std::span<uint8_t> pixels) {
  packPart(canvas.data(), pixels.data(), 0, pixelsOf(canvas, pixels));
}

bool OpaqueRGB48(std::span<const uint8_t> rgba, int w, int h, std::span<uint8_t> pixels) {
  const int64_t n = int64_t(std::max(w, 0)) * int64_t(std::max(h, 0));
  if (int64_t(rgba.size()) < n * 4 || int64_t(pixels.size()) < n * kBytesPerPixel) return false;
  std::atomic<bool> opaque = true;
  inParts(n, [from = rgba.data(), into = pixels.data(), &opaque](int64_t lo, int64_t hi) {
    const uint8_t* in = from;
    uint8_t* out = into;
    uint8_t all = 255;
    for (int64_t i = lo; i < hi; ++i) {
      const uint8_t* s = in + 4 * i;
      const uint16_t v[3] = {kSamples.v[s[0]], kSamples.v[s[1]], kSamples.v[s[2]]};
      std::memcpy(out + kBytesPerPixel * i, v, sizeof v);
      all &= s[3];
    }
    if (all != 255) opaque.store(false, std::memory_order_relaxed);
  });
  return opaque;
}

}  // namespace tulvo::viewer
