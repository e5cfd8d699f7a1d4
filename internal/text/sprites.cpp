#include "internal/text/sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "internal/text/bilinear.h"
#include "internal/text/blur.h"
#include "internal/text/over.h"
#include "internal/text/parallel.h"

namespace tulvo::text {
namespace {

// The whole pixels [lo, hi) of [from, to) that lie in [0, n): computed in
// double so far-off sprites cannot overflow an int.
std::pair<int, int> span(double from, double to, int n) {
  double lo = std::max(0.0, std::floor(from)), hi = std::min(double(n), std::ceil(to));
  if (!(lo < hi)) return {0, 0};
  return {int(lo), int(hi)};
}

// Samples the sprite at (u, v) for each pixel of the rectangle, where map
// gives (u, v) of a destination pixel, and lays what lands on it at
// opacity o.
template <typename Map>
void lay(Pic& dst, const Pic& sprite, std::pair<int, int> cols, std::pair<int, int> rows, float o,
         const Map& map) {
  if (cols.first >= cols.second || rows.first >= rows.second) return;
  Parallel(rows.second - rows.first, [&](int lo, int hi) {
    std::array<float, 4> s;
    for (int y = rows.first + lo; y < rows.first + hi; y++) {
      float* row = &dst.P[size_t(y) * dst.W * 4];
      for (int x = cols.first; x < cols.second; x++) {
        auto [u, v] = map(x, y);
        if (!Bilinear(sprite, u, v, s) || !(s[3] * o > 0)) continue;
        OverPixel(row + size_t(x) * 4, s, o);
      }
    }
  });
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

void drawSprite(Pic& dst, const Pic& sprite, double ox, double oy, double k, double o) {
  if (!(k > 0.001)) return;
  auto cols = span(ox, ox + sprite.W * k, dst.W);
  auto rows = span(oy, oy + sprite.H * k, dst.H);
  lay(dst, sprite, cols, rows, float(o), [&](int x, int y) {
    return std::pair{(x + 0.5 - ox) / k - 0.5, (y + 0.5 - oy) / k - 0.5};
  });
}

void drawTurned(Pic& dst, const Pic& sprite, double px, double py, double ax, double ay, double k,
                double turn, double o) {
  if (!(k > 0.001)) return;
  double reach = std::hypot(std::max(ax, sprite.W - ax), std::max(ay, sprite.H - ay)) * k;
  auto cols = span(px - reach, px + reach, dst.W);
  auto rows = span(py - reach, py + reach, dst.H);
  double c = std::cos(turn), s = std::sin(turn);
  lay(dst, sprite, cols, rows, float(o), [&](int x, int y) {
    double ex = x + 0.5 - px, ey = y + 0.5 - py;
    return std::pair{(ex * c + ey * s) / k + ax - 0.5, (-ex * s + ey * c) / k + ay - 0.5};
  });
}

}  // namespace tulvo::text
