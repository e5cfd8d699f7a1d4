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
  const int64_t n = int64_t(std::min(canvas.size() / 3, pixels.size() / kBytesPerPixel));
  const int parts = int(n / 1024 + 1);
  const float* in = canvas.data();
  uint8_t* out = pixels.data();
  text::Parallel(parts, [&](int lo, int hi) {
    const int64_t from = int64_t(lo) * 1024 * 3, to = std::min(n, int64_t(hi) * 1024) * 3;
    for (int64_t i = from; i < to; ++i) {
      const float x = in[i] * 65535.0f + 0.5f;
      // Written so that a NaN sample becomes 0.
      const uint16_t v = uint16_t(x > 0 ? std::min(x, 65535.0f) : 0.0f);
      std::memcpy(out + 2 * i, &v, 2);
    }
  });
}

}  // namespace tulvo::viewer
