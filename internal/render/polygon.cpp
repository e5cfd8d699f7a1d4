/*
 * Fills a polygon by cutting it with sub-scanlines, sorting the crossings of each and adding the
 * spans between pairs through spanCover. Rows are spread over tasks; each task writes only its own
 * rows and keeps its own list of crossings.
 */
#include "internal/render/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "internal/text/parallel.h"

namespace tulvo::render {

void spanCover(float* row, int w, double a, double b, float weight) {
  if (std::isnan(a) || std::isnan(b)) return;
  a = std::max(0.0, a);
  b = std::min(double(w), b);
  if (a >= b) return;
  int i = int(a), e = int(b);
  if (i == e) {
    row[i] += float(b - a) * weight;
    return;
  }
  // From 1.5 to 3.25 at weight 1, pixel 1 gets 0.5, pixel 2 gets 1 and pixel 3 gets 0.25.
  row[i] += float(i + 1 - a) * weight;
  for (int x = i + 1; x < e; x++) row[x] += weight;
  // A span ending at the row's edge has e == w, one past the last pixel.
  if (e < w) row[e] += float(b - e) * weight;
}

void RasterPoly(float* plane, int w, int h, const std::vector<double>& xy) {
  size_t n = xy.size() / 2;
  if (n == 0 || w <= 0 || h <= 0) return;
  // A shape with a point at no place has no outline to fill.
  if (!std::all_of(xy.begin(), xy.begin() + 2 * n, [](double v) { return std::isfinite(v); }))
    return;
  double ymin = xy[1], ymax = xy[1];
  for (size_t i = 1; i < n; i++) {
    ymin = std::min(ymin, xy[2 * i + 1]);
    ymax = std::max(ymax, xy[2 * i + 1]);
  }
  // Held in doubles first, so a far-off corner never overflows an int.
  int first = int(std::max(0.0, std::floor(ymin)));
  int end = int(std::min(double(h), std::ceil(ymax) + 1));
  if (end <= first) return;
  text::Parallel(end - first, [&](int lo, int hi) {
    std::vector<double> xs;
    for (int y = first + lo; y < first + hi; y++) {
      float* row = plane + size_t(y) * w;
      for (int s = 0; s < 4; s++) {
        // The middles of four quarter rows: y + 0.125, 0.375, 0.625 and 0.875.
        double sy = y + (s + 0.5) * 0.25;
        xs.clear();
        for (size_t i = 0; i < n; i++) {
          size_t j = (i + 1) % n;
          double x1 = xy[2 * i], y1 = xy[2 * i + 1], x2 = xy[2 * j], y2 = xy[2 * j + 1];
          // Counting one end of the edge and not the other makes a line through a corner meet the
          // outline an even number of times. Level edges never pass, so y2 - y1 is not 0.
          if ((sy >= y1) != (sy >= y2)) xs.push_back(x1 + (x2 - x1) * (sy - y1) / (y2 - y1));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) spanCover(row, w, xs[k], xs[k + 1], 0.25f);
      }
    }
  });
}

}  // namespace tulvo::render
