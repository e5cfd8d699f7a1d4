/*
 * Builds comparison pictures from RGBA pixels, four bytes each. Both layouts first work out the
 * full size, then make an opaque grey canvas and copy the pictures into it.
 */
#include "internal/server/agent/tools/picture_sheets.h"

#include <algorithm>
#include <cstring>

namespace tulvo::tools {

namespace {

constexpr int kGap = 8;
constexpr uint8_t kGrey = 24;

readback::Picture canvas(int w, int h) {
  readback::Picture out{w, h, std::vector<uint8_t>(size_t(w) * h * 4, kGrey)};
  for (size_t i = 3; i < out.P.size(); i += 4) out.P[i] = 255;
  return out;
}

// Copies the picture's pixels, alpha and all, with its corner at (x, y).
void copyInto(readback::Picture& onto, const readback::Picture& pic, int x, int y) {
  // Goes row by row because the two widths differ. Nothing is clipped, so the picture must fit
  // inside the canvas at (x, y).
  for (int row = 0; row < pic.H; ++row)
    std::memcpy(onto.P.data() + (size_t(y + row) * onto.W + x) * 4,
                pic.P.data() + size_t(row) * pic.W * 4, size_t(pic.W) * 4);
}

}  // namespace

readback::Picture Beside(const readback::Picture& left, const readback::Picture& right) {
  readback::Picture out = canvas(left.W + kGap + right.W, std::max(left.H, right.H));
  copyInto(out, left, 0, 0);
  copyInto(out, right, left.W + kGap, 0);
  return out;
}

readback::Picture Stack(const std::vector<readback::Picture>& pictures) {
  int w = 0, h = 0;
  for (const readback::Picture& p : pictures) {
    w = std::max(w, p.W);
    h += p.H + kGap;
  }
  // Takes off the gap counted after the last picture; with no pictures that would give -8, so the
  // height is held at 1.
  readback::Picture out = canvas(w, std::max(h - kGap, 1));
  int y = 0;
  for (const readback::Picture& p : pictures) {
    copyInto(out, p, 0, y);
    y += p.H + kGap;
  }
  return out;
}

}  // namespace tulvo::tools
