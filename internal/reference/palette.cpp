/*
 * Reduces a set of pixels to a few representative colours by k-means clustering. Starting centres
 * are picked by brightness, then a fixed number of rounds assigns each kept pixel to its nearest
 * centre and moves the centres to their means. The clusters are finally ordered by size and
 * written as hex strings. Nothing is random, so equal input gives an equal palette.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "internal/reference/pictures.h"

namespace tulvo::reference {

namespace {

// Enough pixels for a few colours; larger sets are thinned to 6000 … 12000.
constexpr size_t kKeep = 6000;
constexpr int kRounds = 8;

double brightness(const Colour& c) { return 0.3 * c.R + 0.59 * c.G + 0.11 * c.B; }

double distance(const Colour& x, const Colour& y) {
  return (x.R - y.R) * (x.R - y.R) + (x.G - y.G) * (x.G - y.G) + (x.B - y.B) * (x.B - y.B);
}

int byteOf(double v) { return int(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

}  // namespace

std::vector<std::string> PaletteOf(const std::vector<Colour>& pixels, int k) {
  if (pixels.empty() || k <= 0) return {};
  std::vector<Colour> kept;
  const size_t stride = pixels.size() > kKeep ? pixels.size() / kKeep : 1;
  for (size_t i = 0; i < pixels.size(); i += stride) kept.push_back(pixels[i]);

  // Start from the middles of k equal bands of brightness.
  std::vector<Colour> sorted = kept;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Colour& x, const Colour& y) { return brightness(x) < brightness(y); });
  const size_t n = kept.size(), kk = std::min(size_t(k), n);
  std::vector<Colour> centres(kk);
  // The index stays below n; 40 pixels with two centres start from sorted[10] and sorted[30].
  for (size_t i = 0; i < kk; ++i) centres[i] = sorted[n * (2 * i + 1) / (2 * kk)];

  std::vector<size_t> count(kk);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Colour> sum(kk);
    std::fill(count.begin(), count.end(), 0);
    for (const Colour& p : kept) {
      size_t best = 0;
      // The strict comparison gives ties to the lowest index, so of several equal centres only the
      // first collects pixels.
      for (size_t c = 1; c < kk; ++c)
        if (distance(p, centres[c]) < distance(p, centres[best])) best = c;
      sum[best].R += p.R;
      sum[best].G += p.G;
      sum[best].B += p.B;
      ++count[best];
    }
    // A centre without pixels stays where it is, which also avoids dividing by zero.
    for (size_t c = 0; c < kk; ++c)
      if (count[c] > 0)
        centres[c] = {sum[c].R / double(count[c]), sum[c].G / double(count[c]),
                      sum[c].B / double(count[c])};
  }

  std::vector<size_t> order(kk);
  std::iota(order.begin(), order.end(), 0);
  // Equal counts keep the order of the starting centres, darker first.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return count[x] > count[y]; });
  std::vector<std::string> out;
  for (size_t c : order) {
    if (count[c] == 0) continue;
    std::string hex = fmt::format("#{:02x}{:02x}{:02x}", byteOf(centres[c].R), byteOf(centres[c].G),
                                  byteOf(centres[c].B));
    // Different centres can round to the same string; the larger cluster's place is kept.
    if (std::find(out.begin(), out.end(), hex) == out.end()) out.push_back(std::move(hex));
  }
  return out;
}

}  // namespace tulvo::reference
