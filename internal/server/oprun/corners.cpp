/*
 * Finds trackable corners by scoring a 7×7 window of gradients around every second pixel, then
 * thins the scored candidates to one in each grid cell. The gradient products are computed once
 * for the frame, summed by column for each candidate row, and then summed across for each
 * candidate. inQuad stands apart from this and can serve as the inside test.
 */
#include "internal/server/oprun/corners.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tulvo::oprun {

namespace {

// A corner candidate and its strength.
struct cand {
  int x = 0;
  int y = 0;
  float v = 0;
};

// One more than reach: the window of a pixel at 4 starts at 1, and the gradient there reads pixel
// 0. A smaller border would read outside the frame.
constexpr int border = 4;
constexpr int reach = 3;  // the 7×7 window's half
constexpr float weakest = 0.02f;

}  // namespace

std::vector<xy> corners(const greyFrame& frame, const std::function<bool(xy)>& inside, int most,
                        int apart) {
  const int w = frame.w, h = frame.h;
  std::vector<xy> taken;
  if (most <= 0 || apart <= 0 || w <= 2 * border || h <= 2 * border) return taken;

  // The gradient products of every pixel that a window reaches.
  const size_t n = size_t(w) * size_t(h);
  // The outermost pixels keep zero, as they lack a neighbour on one side; the border keeps the
  // windows off them.
  std::vector<float> gxx(n), gxy(n), gyy(n);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const float gx = (frame.px(x + 1, y) - frame.px(x - 1, y)) * 0.5f;
      const float gy = (frame.px(x, y + 1) - frame.px(x, y - 1)) * 0.5f;
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      gxx[i] = gx * gx;
      gxy[i] = gx * gy;
      gyy[i] = gy * gy;
    }

  // Column sums of the window's seven rows, for one candidate row at a time.
  std::vector<float> cxx(static_cast<size_t>(w)), cxy(static_cast<size_t>(w)),
      cyy(static_cast<size_t>(w));
  std::vector<cand> cands;
  for (int y = border; y < h - border; y += 2) {
    std::fill(cxx.begin(), cxx.end(), 0.0f);
    std::fill(cxy.begin(), cxy.end(), 0.0f);
    std::fill(cyy.begin(), cyy.end(), 0.0f);
    for (int dy = -reach; dy <= reach; ++dy) {
      const size_t row = size_t(y + dy) * size_t(w);
      for (int x = 1; x < w - 1; ++x) {
        cxx[size_t(x)] += gxx[row + size_t(x)];
        cxy[size_t(x)] += gxy[row + size_t(x)];
        cyy[size_t(x)] += gyy[row + size_t(x)];
      }
    }
    for (int x = border; x < w - border; x += 2) {
      if (inside && !inside({double(x), double(y)})) continue;
      float sxx = 0, sxy = 0, syy = 0;
      for (int dx = -reach; dx <= reach; ++dx) {
        sxx += cxx[size_t(x + dx)];
        sxy += cxy[size_t(x + dx)];
        syy += cyy[size_t(x + dx)];
      }
      // The smaller eigenvalue of the window's gradient matrix. A straight edge with sxx 10 and
      // the rest 0 gives 0, while sxx 5, syy 5 and sxy 3 give (10 - 6) / 2 = 2.
      const float v = (sxx + syy - std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy)) * 0.5f;
      if (v > weakest) cands.push_back({x, y, v});
    }
  }
  // Strongest first, so the first candidate to reach a cell is the best in it and the loop below
  // can stop at most.
  std::sort(cands.begin(), cands.end(), [](const cand& a, const cand& b) { return a.v > b.v; });

  const int cols = w / apart + 1;
  std::vector<uint8_t> used(size_t(cols) * size_t(h / apart + 1));
  for (const cand& c : cands) {
    if (int(taken.size()) >= most) break;
    uint8_t& cell = used[size_t(c.y / apart) * size_t(cols) + size_t(c.x / apart)];
    if (cell) continue;
    cell = 1;
    taken.push_back({double(c.x), double(c.y)});
  }
  return taken;
}

// Checks that p is on the same side of all four edges, which suits a convex shape. For the square
// (0,0), (10,0), (10,10), (0,10), the point (5,5) gives -50 four times and is inside. A zero cross
// product has no side and is skipped, leaving the other edges to decide.
bool inQuad(xy p, const Quad& q) {
  int sign = 0;
  for (size_t k = 0; k < 4; ++k) {
    const xy a = q[k], b = q[(k + 1) % 4];
    const double cross = (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
    if (cross == 0) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

}  // namespace tulvo::oprun
