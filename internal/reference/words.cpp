#include <algorithm>
#include <vector>

#include "internal/reference/pictures.h"

namespace tulvo::reference {

namespace {

constexpr int kCellW = 10, kCellH = 8;

// A cell is lit when its left nine columns hold strong contrast and many
// sharp steps, as the strokes of letters do.
bool lit(const std::vector<double>& luma, int w, int x0, int y0) {
  double lo = 255, hi = 0;
  int edges = 0;
  for (int y = y0; y < y0 + kCellH; ++y)
    for (int x = x0; x < x0 + kCellW - 1; ++x) {
      const double v = luma[size_t(y) * w + x];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      if (std::abs(v - luma[size_t(y) * w + x + 1]) > 48) ++edges;
    }
  return hi - lo > 110 && edges > 7;
}

}  // namespace

refMark WordsIn(const uint8_t* rgb, int w, int h) {
  if (!rgb || w < kCellW || h < kCellH) return {};
  std::vector<double> luma(size_t(w) * h);
  for (size_t i = 0; i < luma.size(); ++i)
    luma[i] = 0.2126 * rgb[i * 3] + 0.7152 * rgb[i * 3 + 1] + 0.0722 * rgb[i * 3 + 2];
  const int cols = w / kCellW, rows = h / kCellH;
  int first = -1, last = -1, count = 0;
  for (int r = 0; r < rows; ++r) {
    int run = 0;
    bool words = false;
    for (int c = 0; c < cols && !words; ++c) {
      run = lit(luma, w, c * kCellW, r * kCellH) ? run + 1 : 0;
      words = run >= 3;
    }
    if (!words) continue;
    if (first < 0) first = r;
    last = r;
    ++count;
  }
  // Words on more than half the rows are a busy picture, not a caption.
  if (count == 0 || count > h / 16) return {};
  return {true, double(kCellH * first) / h, double(kCellH * (last - first + 1)) / h};
}

}  // namespace tulvo::reference
