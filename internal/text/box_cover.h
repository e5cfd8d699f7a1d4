// The backing boxes of one frame of a title, gathered into one coverage so
// that overlapping boxes merge into one shape instead of darkening each
// other.
#pragma once

#include <array>
#include <vector>

#include "internal/text/pic.h"

namespace tulvo::text {

struct boxCover {
  // One rounded box and the pixels [x0, x1) × [y0, y1) it may touch.
  struct box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double mx = 0, my = 0, hw = 0, hh = 0, r = 0, o = 0;
  };
  int w = 0, h = 0;
  std::vector<box> boxes;  // those that touch the w × h picture
  // The rectangle the boxes touch, ends excluded; empty while x0 >= x1.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  boxCover(int w, int h) : w(w), h(h), x0(w), y0(h) {}

  // A box of middle (mx, my) and half sizes hw, hh, its corners rounded by
  // radius r, at opacity o; the coverage is the larger one where boxes
  // meet. The radius is held within 0 and the smaller half size, the
  // opacity within 0 and 1.
  void add(double mx, double my, double hw, double hh, double r, double o);

  // Lays colour c over the given rows of the w × h picture at the boxes'
  // coverage, on the calling task.
  void fill(Pic& pic, Rows rows, const std::array<float, 3>& c) const;
};

}  // namespace tulvo::text
