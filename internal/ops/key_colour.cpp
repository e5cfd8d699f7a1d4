/*
 * Sorts the saturated pixels of a frame's border into 4096 coarse bins, then returns the mean
 * colour of the fullest one and its share of the border.
 */
#include "internal/ops/key_colour.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace tulvo::ops {

namespace {

struct Bin {
  int64_t r = 0, g = 0, b = 0, count = 0;
};

}  // namespace

ScreenColour KeyColour(std::string_view pixels, int w, int h) {
  const int band = std::max(2, h / 10);
  std::vector<Bin> bins(16 * 16 * 16);
  int64_t total = 0;
  for (int y = 0; y < h; ++y) {
    const bool edgeRow = y < band || y >= h - band;
    for (int x = 0; x < w; ++x) {
      if (!edgeRow && x >= band && x < w - band) continue;
      ++total;
      const auto* p = reinterpret_cast<const uint8_t*>(pixels.data()) + (size_t(y) * w + x) * 3;
      const int r = p[0], g = p[1], b = p[2];
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      // Dark and grey pixels are already in total, so they lower the share without filling a bin.
      // (40, 10, 10) just passes both limits.
      if (hi < 40 || hi - lo < 30) continue;
      // (40, 10, 10) lands in 2 * 256 + 0 * 16 + 0 = 512.
      Bin& bin = bins[(r / 16) * 256 + (g / 16) * 16 + b / 16];
      bin.r += r;
      bin.g += g;
      bin.b += b;
      ++bin.count;
    }
  }
  const Bin* best = nullptr;
  for (const Bin& bin : bins)
    if (bin.count > 0 && (!best || bin.count > best->count)) best = &bin;
  // Past this point count and total are above 0, so the divisions hold.
  if (!best) return {};
  return {fmt::format("#{:02x}{:02x}{:02x}", best->r / best->count, best->g / best->count,
                      best->b / best->count),
          double(best->count) / double(total)};
}

}  // namespace tulvo::ops
