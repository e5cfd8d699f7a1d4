#include "internal/text/sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "internal/text/bilinear.h"
#include "internal/text/blur.h"
#include "internal/text/over.h"

namespace tulvo::text {
namespace {

// The whole pixels [lo, hi) of [from, to) that lie in [0, n): computed in
// double so far-off sprites cannot overflow an int.
std::pair<int, int> span(double from, double to, int n) {
  double lo = std::max(0.0, std::floor(from)), hi = std::min(double(n), std::ceil(to));
  if (!(lo < hi)) return {0, 0};
  return {int(lo), int(hi)};
}

// Samples the sprite at (u, v) for each pixel of the rectangle within the
// band, where map gives (u, v) of a destination pixel, and lays what lands
// on it at opacity o.
template <typename Map>
void lay(Pic& dst, Rows band, const Pic& sprite, std::pair<int, int> cols,
         std::pair<int, int> rows, float o, const Map& map) {
  const int from = std::max(rows.first, band.lo), to = std::min(rows.second, band.hi);
  if (cols.first >= cols.second || from >= to) return;
  std::array<float, 4> s;
  for (int y = from; y < to; y++) {
    float* row = &dst.P[size_t(y) * dst.W * 4];
    for (int x = cols.first; x < cols.second; x++) {
      auto [u, v] = map(x, y);
      if (!Bilinear(sprite, u, v, s) || !(s[3] * o > 0)) continue;
      OverPixel(row + size_t(x) * 4, s, o);
    }
  }
}

// drawSprite at scale 1: every pixel samples the sprite at one fraction
// past a whole pixel, so the four weights are worked out once. A settled
// title lays all its sprites this way.
void layAtOne(Pic& dst, Rows band, const Pic& sprite, std::pair<int, int> cols,
              std::pair<int, int> rows, double ox, double oy, float o) {
  const int from = std::max(rows.first, band.lo), to = std::min(rows.second, band.hi);
  if (cols.first >= cols.second || from >= to) return;
  // Pixel x samples u = x - ox: whole part x - ix - 1 when ox has a
  // fraction, else x - ix, with weight fx on the right tap.
  const double fox = std::floor(ox), foy = std::floor(oy);
  const int dx = int(fox) + (ox > fox), dy = int(foy) + (oy > foy);
  const float fx = ox > fox ? float(1 - (ox - fox)) : 0, fy = oy > foy ? float(1 - (oy - foy)) : 0;
  const float wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  for (int y = from; y < to; y++) {
    float* row = &dst.P[size_t(y) * dst.W * 4];
    const int sy = y - dy;
    for (int x = cols.first; x < cols.second; x++) {
      const int sx = x - dx;
      std::array<float, 4> s{0, 0, 0, 0};
      for (int t = 0; t < 4; t++) {
        const int tx = sx + (t & 1), ty = sy + (t >> 1);
        if (wt[t] == 0 || tx < 0 || ty < 0 || tx >= sprite.W || ty >= sprite.H) continue;
        const float* px = &sprite.P[(size_t(ty) * sprite.W + tx) * 4];
        for (int c = 0; c < 4; c++) s[c] += wt[t] * px[c];
      }
      if (!(s[3] * o > 0)) continue;
      OverPixel(row + size_t(x) * 4, s, o);
    }
  }
}

}  // namespace

Pic blurredPic(const Pic& src, double sigma) {
  Pic out = src;
  size_t n = size_t(src.W) * size_t(src.H);
  std::vector<float> plane(n);
  for (int c = 0; c < 4; c++) {
    for (size_t i = 0; i < n; i++) plane[i] = src.P[i * 4 + c];
    BlurPlane(plane.data(), src.W, src.H, sigma);
    for (size_t i = 0; i < n; i++) out.P[i * 4 + c] = plane[i];
  }
  return out;
}

void drawSprite(Pic& dst, Rows band, const Pic& sprite, double ox, double oy, double k,
                double o) {
  if (!(k > 0.001)) return;
  auto cols = span(ox, ox + sprite.W * k, dst.W);
  auto rows = span(oy, oy + sprite.H * k, dst.H);
  if (k == 1) return layAtOne(dst, band, sprite, cols, rows, ox, oy, float(o));
  lay(dst, band, sprite, cols, rows, float(o), [&](int x, int y) {
    return std::pair{(x + 0.5 - ox) / k - 0.5, (y + 0.5 - oy) / k - 0.5};
  });
}

void drawTurned(Pic& dst, Rows band, const Pic& sprite, double px, double py, double ax,
                double ay, double k, double turn, double o) {
  if (!(k > 0.001)) return;
  double reach = std::hypot(std::max(ax, sprite.W - ax), std::max(ay, sprite.H - ay)) * k;
  auto cols = span(px - reach, px + reach, dst.W);
  auto rows = span(py - reach, py + reach, dst.H);
  double c = std::cos(turn), s = std::sin(turn);
  lay(dst, band, sprite, cols, rows, float(o), [&](int x, int y) {
    double ex = x + 0.5 - px, ey = y + 0.5 - py;
    return std::pair{(ex * c + ey * s) / k + ax - 0.5, (-ex * s + ey * c) / k + ay - 0.5};
  });
}

}  // namespace tulvo::text
