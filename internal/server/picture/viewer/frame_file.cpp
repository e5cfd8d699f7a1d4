#include "internal/server/picture/viewer/frame_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "internal/text/parallel.h"

namespace tulvo::viewer {
namespace {

void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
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
  static_assert(std::endian::native == std::endian::little, "samples are stored as they lie");
  using F4 = float __attribute__((vector_size(16)));
  using I4 = int32_t __attribute__((vector_size(16)));
  using U4 = uint16_t __attribute__((vector_size(8)));
  const int64_t n = int64_t(std::min(canvas.size() / 3, pixels.size() / kBytesPerPixel));
  const int parts = int(n / 1024 + 1);
  text::Parallel(parts, [from = canvas.data(), into = pixels.data(), n](int lo, int hi) {
    // Held here, as the stores could otherwise alias the captures.
    const float* in = from;
    uint8_t* out = into;
    const int64_t to = std::min(n, int64_t(hi) * 1024) * 3;
    int64_t i = int64_t(lo) * 1024 * 3;
    // Four samples at a time, each as the one-sample loop below takes it.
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
      const float x = in[i] * 65535.0f + 0.5f;
      // Written so that a NaN sample becomes 0.
      const uint16_t v = uint16_t(x > 0 ? std::min(x, 65535.0f) : 0.0f);
      std::memcpy(out + 2 * i, &v, 2);
    }
  });
}

}  // namespace tulvo::viewer
