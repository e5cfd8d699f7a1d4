// The backing boxes of one frame of a title, gathered into one coverage
// plane so that overlapping boxes merge into one shape instead of
// darkening each other.
#pragma once

#include <array>
#include <vector>

#include "internal/text/pic.h"

namespace tulvo::text {

struct boxCover {
  int w = 0, h = 0;
  std::vector<float> a;  // w × h coverage, made at the first box that touches the picture
  // The rectangle the boxes touched, ends excluded; empty while x0 >= x1.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  boxCover(int w, int h) : w(w), h(h), x0(w), y0(h) {}

  // A box of middle (mx, my) and half sizes hw, hh, its corners rounded by
  // radius r, at opacity o; the plane keeps the larger coverage where boxes
  // meet. The radius is held within 0 and the smaller half size, the
  // opacity within 0 and 1.
  void add(double mx, double my, double hw, double hh, double r, double o);

  // Lays colour c over the w × h picture at the plane's coverage.
  void fill(Pic& pic, const std::array<float, 3>& c) const;
};

}  // namespace tulvo::text
