/*
 * Measures the camera's shift between two grey frames, finds a subject point in a mask either as
 * the heaviest blob or from the on-pixels as a whole, and turns a path of such points into a
 * gapless, smooth one. The measuring functions keep no state; a point they return has Seen at 1
 * only if something was found. SubjSmooth works in place on the whole path in time order and
 * relies on Seen to tell measured points from gaps.
 */
#include "internal/render/subject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tulvo::render {

namespace {

constexpr int cellsX = 40, cellsY = 22, cell = 4;

double thousandth(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

Shift SubjShift(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  Shift best;
  // The sample count is the same for every shift, so sums compare as means.
  int64_t least = std::numeric_limits<int64_t>::max();
  for (int dy = -10; dy <= 10; ++dy) {
    for (int dx = -16; dx <= 16; ++dx) {
      int64_t sum = 0;
      // These ranges keep every shifted read inside b without a bounds check: y + dy stays in
      // 2..86 and x + dx in 2..156. Widening the shifts means narrowing them.
      for (int y = 12; y <= 76; y += 2) {
        const uint8_t* ra = a.data() + size_t(y) * subjW;
        const uint8_t* rb = b.data() + size_t(y + dy) * subjW + dx;
        for (int x = 18; x <= 140; x += 2) sum += std::abs(int(ra[x]) - int(rb[x]));
      }
      // Strictly less, so on a tie the first shift tried stays: two flat pictures give (-16, -10).
      if (sum < least) {
        least = sum;
        best = {dx, dy};
      }
    }
  }
  return best;
}

SubjPoint SubjBlob(std::span<const float> mask) {
  std::array<double, cellsX * cellsY> sums{};
  for (int y = 0; y < cellsY * cell; ++y)
    for (int x = 0; x < subjW; ++x)
      sums[(y / cell) * cellsX + x / cell] += mask[size_t(y) * subjW + x];

  std::array<bool, cellsX * cellsY> visited{};
  std::vector<int> stack;
  SubjPoint best;
  double bestSum = 0;
  for (int start = 0; start < cellsX * cellsY; ++start) {
    // A sum below 2 keeps a cell out of every blob, so lone matched pixels can't link up into one.
    if (visited[start] || sums[start] < 2) continue;
    double s = 0, wx = 0, wy = 0;
    int x0 = cellsX, x1 = 0, y0 = cellsY, y1 = 0;
    visited[start] = true;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int cx = i % cellsX, cy = i / cellsX;
      s += sums[i];
      wx += sums[i] * (cx + 0.5);
      wy += sums[i] * (cy + 0.5);
      x0 = std::min(x0, cx);
      // x1 and y1 lie one past the last cell, so a single cell has an extent of 1, not 0.
      x1 = std::max(x1, cx + 1);
      y0 = std::min(y0, cy);
      y1 = std::max(y1, cy + 1);
      for (int ny = cy - 1; ny <= cy + 1; ++ny) {
        for (int nx = cx - 1; nx <= cx + 1; ++nx) {
          if (nx < 0 || ny < 0 || nx >= cellsX || ny >= cellsY) continue;
          const int n = ny * cellsX + nx;
          if (visited[n] || sums[n] < 2) continue;
          // Marked when pushed, not when popped; otherwise a cell with several neighbours in the
          // blob would be stacked and summed more than once.
          visited[n] = true;
          stack.push_back(n);
        }
      }
    }
    if (s > bestSum) {
      bestSum = s;
      // The centre is weighted by the cells' sums, while the extent is the plain box. Cell (2, 1)
      // alone gives X = 2.5 / 40 - 0.5 = -0.4375.
      best = {.X = wx / s / cellsX - 0.5,
              .Y = wy / s / cellsY - 0.5,
              .W = double(x1 - x0) / cellsX,
              .H = double(y1 - y0) / cellsY,
              .Seen = 1};
    }
  }
  return best;
}

SubjPoint SubjAll(std::span<const float> mask) {
  auto at = [&](int x, int y) { return mask[size_t(y) * subjW + x]; };
  int64_t n = 0;
  double sx = 0, sy = 0;
  int minX = subjW, maxX = -1, minY = subjH, maxY = -1;
  // The outermost pixels are skipped so that all four neighbours exist.
  for (int y = 1; y <= 88; ++y) {
    for (int x = 1; x <= 158; ++x) {
      if (at(x, y) == 0) continue;
      if (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) < 3) continue;
      ++n;
      sx += x;
      sy += y;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (n < 8) return {};
  // The half moves from pixel indices to pixel centres: columns 10 to 13 average 11.5, so X = 12 /
  // 160 - 0.5 = -0.425.
  return {.X = (sx / double(n) + 0.5) / subjW - 0.5,
          .Y = (sy / double(n) + 0.5) / subjH - 0.5,
          .W = double(maxX + 1 - minX) / subjW,
          .H = double(maxY + 1 - minY) / subjH,
          .Seen = 1};
}

std::vector<SubjPoint>& SubjSmooth(std::vector<SubjPoint>& points) {
  const int n = int(points.size());
  int prev = -1;
  for (int i = 0; i < n; ++i) {
    if (points[i].Seen <= 0) continue;
    const SubjPoint& q = points[i];
    if (prev < 0) {
      for (int k = 0; k < i; ++k) {
        points[k].X = q.X;
        points[k].Y = q.Y;
        points[k].W = q.W;
        points[k].H = q.H;
      }
    } else {
      const SubjPoint& p = points[prev];
      // The centre moves linearly across the gap, but the size is held from the earlier point.
      // Seen stays 0, so filled points can still be told apart.
      for (int k = prev + 1; k < i; ++k) {
        const double t = double(k - prev) / double(i - prev);
        points[k].X = p.X + (q.X - p.X) * t;
        points[k].Y = p.Y + (q.Y - p.Y) * t;
        points[k].W = p.W;
        points[k].H = p.H;
      }
    }
    prev = i;
  }
  // With no seen point at all there is nothing to copy, and the values go into the smoothing as
  // they are.
  if (prev >= 0) {
    for (int k = prev + 1; k < n; ++k) {
      points[k].X = points[prev].X;
      points[k].Y = points[prev].Y;
      points[k].W = points[prev].W;
      points[k].H = points[prev].H;
    }
  }

  std::vector<double> values(points.size()), medians(points.size());
  std::vector<double> window;
  for (double SubjPoint::*field : {&SubjPoint::X, &SubjPoint::Y, &SubjPoint::W, &SubjPoint::H}) {
    for (int i = 0; i < n; ++i) values[i] = points[i].*field;
    for (int i = 0; i < n; ++i) {
      // The window is cut short at the path's ends: the first point of a long path sees three
      // values, not five.
      window.assign(values.begin() + std::max(0, i - 2), values.begin() + std::min(n, i + 3));
      // Of an even count the upper of the two middle values.
      std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
      medians[i] = window[window.size() / 2];
    }
    for (int i = 0; i < n; ++i) {
      const int lo = std::max(0, i - 3), hi = std::min(n, i + 4);
      double sum = 0;
      // Averages the finished medians rather than the points, which this loop is already
      // overwriting.
      for (int k = lo; k < hi; ++k) sum += medians[k];
      points[i].*field = thousandth(sum / double(hi - lo));
    }
  }
  return points;
}

}  // namespace tulvo::render
