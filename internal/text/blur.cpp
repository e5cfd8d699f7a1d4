#include "internal/text/blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "internal/text/parallel.h"

namespace tulvo::text {
namespace {

// One box pass of radius r along rows (step 1 between samples, rows stride w
// apart) from src into dst; the running sum makes every radius cost alike.
void boxRows(const float* src, float* dst, int w, int h, int r) {
  Parallel(h, [&](int lo, int hi) {
    float inv = 1.0f / float(2 * r + 1);
    for (int y = lo; y < hi; y++) {
      const float* s = src + size_t(y) * w;
      float* d = dst + size_t(y) * w;
      // Positions beyond the edges repeat the edge samples.
      float sum = float(r) * s[0] + float(std::max(r - (w - 1), 0)) * s[w - 1];
      for (int k = 0; k <= std::min(r, w - 1); k++) sum += s[k];
      for (int x = 0; x < w; x++) {
        d[x] = sum * inv;
        sum += s[std::min(x + r + 1, w - 1)] - s[std::max(x - r, 0)];
      }
    }
  });
}

// The same pass down the columns, one running sum per column of the strip,
// walking the rows top to bottom so each row is read in order.
void boxColumns(const float* src, float* dst, int w, int h, int r) {
  Parallel(w, [&](int lo, int hi) {
    float inv = 1.0f / float(2 * r + 1);
    std::vector<float> sums(hi - lo);
    const float* last = src + size_t(h - 1) * w;
    float beyond = float(std::max(r - (h - 1), 0));
    for (int x = lo; x < hi; x++) sums[x - lo] = float(r) * src[x] + beyond * last[x];
    for (int k = 0; k <= std::min(r, h - 1); k++) {
      const float* s = src + size_t(k) * w;
      for (int x = lo; x < hi; x++) sums[x - lo] += s[x];
    }
    for (int y = 0; y < h; y++) {
      float* d = dst + size_t(y) * w;
      const float* in = src + size_t(std::min(y + r + 1, h - 1)) * w;
      const float* out = src + size_t(std::max(y - r, 0)) * w;
      for (int x = lo; x < hi; x++) {
        d[x] = sums[x - lo] * inv;
        sums[x - lo] += in[x] - out[x];
      }
    }
  });
}

}  // namespace

std::array<int, 3> BoxesFor(double sigma) {
  if (std::isnan(sigma)) return {0, 0, 0};
  // Wider than any picture already; keeps the widths within int.
  sigma = std::min(std::abs(sigma), 1e8);
  double s2 = 12 * sigma * sigma;
  int c = int(std::floor(std::sqrt(s2 / 3 + 1)));
  int wl = c % 2 == 1 ? c : c - 1;
  int m = int(std::round((s2 - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
  std::array<int, 3> radii{};
  for (int i = 0; i < 3; i++) radii[i] = i < m ? (wl - 1) / 2 : (wl + 1) / 2;
  return radii;
}

void BlurPlane(float* plane, int w, int h, double sigma) {
  if (!(sigma >= 0.5) || w <= 0 || h <= 0) return;
  size_t n = size_t(w) * size_t(h);
  std::vector<float> tmp(n);
  for (int r : BoxesFor(sigma)) {
    if (r <= 0) continue;  // a pass of radius 0 copies there and back
    boxRows(plane, tmp.data(), w, h, r);
    boxColumns(tmp.data(), plane, w, h, r);
  }
}

}  // namespace tulvo::text
