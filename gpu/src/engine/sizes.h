// Byte counts of pictures and ranges in checked 64-bit arithmetic: a size
// that does not fit is refused, never wrapped into a small one.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tulvo::gpu {

inline std::optional<std::uint64_t> TimesChecked(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

inline std::optional<std::uint64_t> PlusChecked(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// w × h × per: the bytes of a w × h plane of per bytes a pixel.
inline std::optional<std::uint64_t> PlaneBytes(std::uint64_t w, std::uint64_t h,
                                               std::uint64_t per) {
  auto n = TimesChecked(w, h);
  if (!n) return std::nullopt;
  return TimesChecked(*n, per);
}

// Whether bytes [off, off + n) lie inside a total of `total` bytes.
inline bool RangeInside(std::uint64_t off, std::uint64_t n, std::uint64_t total) {
  auto end = PlusChecked(off, n);
  return end && *end <= total;
}

// ⌈n/16⌉, the workgroups over n pixels.
inline std::uint32_t GroupsOf16(std::uint32_t n) { return n / 16 + (n % 16 != 0 ? 1 : 0); }

// Canvas pixels [x0, x1) × [y0, y1): x0, y0, x1, y1.
using PixelBox = std::array<std::uint32_t, 4>;

// The box's part on a w × h canvas.
inline PixelBox OnCanvas(const PixelBox& box, std::uint32_t w, std::uint32_t h) {
  return {std::min(box[0], w), std::min(box[1], h), std::min(box[2], w), std::min(box[3], h)};
}

}  // namespace tulvo::gpu
