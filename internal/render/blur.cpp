#include "internal/render/blur.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "internal/text/blur.h"
#include "internal/text/parallel.h"

namespace tulvo::render {
namespace {

// The box passes of text::BlurPlane run on the four channels of the RGBA
// pixels together, each channel summed in the same order as a plane of its
// own, so the picture blurs exactly as its planes would, without copying
// them out and back.

void boxRows(const float* src, float* dst, int w, int h, int r) {
  text::Parallel(h, [&](int lo, int hi) {
    const float inv = 1.0f / float(2 * r + 1);
    for (int y = lo; y < hi; y++) {
      const float* s = src + size_t(y) * w * 4;
      float* d = dst + size_t(y) * w * 4;
      float sum[4];
      for (int c = 0; c < 4; c++) {
        sum[c] = float(r) * s[c] + float(std::max(r - (w - 1), 0)) * s[size_t(w - 1) * 4 + c];
        for (int k = 0; k <= std::min(r, w - 1); k++) sum[c] += s[size_t(k) * 4 + c];
      }
      for (int x = 0; x < w; x++) {
        const float* in = s + size_t(std::min(x + r + 1, w - 1)) * 4;
        const float* out = s + size_t(std::max(x - r, 0)) * 4;
        for (int c = 0; c < 4; c++) {
          d[size_t(x) * 4 + c] = sum[c] * inv;
          sum[c] += in[c] - out[c];
        }
      }
    }
  });
}

void boxColumns(const float* src, float* dst, int w, int h, int r) {
  text::Parallel(w, [&](int lo, int hi) {
    const float inv = 1.0f / float(2 * r + 1);
    const size_t from = size_t(lo) * 4, to = size_t(hi) * 4, stride = size_t(w) * 4;
    std::vector<float> sums(to - from);
    const float* last = src + size_t(h - 1) * stride;
    const float beyond = float(std::max(r - (h - 1), 0));
    for (size_t i = from; i < to; i++) sums[i - from] = float(r) * src[i] + beyond * last[i];
    for (int k = 0; k <= std::min(r, h - 1); k++) {
      const float* s = src + size_t(k) * stride;
      for (size_t i = from; i < to; i++) sums[i - from] += s[i];
    }
    for (int y = 0; y < h; y++) {
      float* d = dst + size_t(y) * stride;
      const float* in = src + size_t(std::min(y + r + 1, h - 1)) * stride;
      const float* out = src + size_t(std::max(y - r, 0)) * stride;
      for (size_t i = from; i < to; i++) {
        d[i] = sums[i - from] * inv;
        sums[i - from] += in[i] - out[i];
      }
    }
  });
}

}  // namespace

void BlurPic(float* pic, int w, int h, double sigma) {
  if (!(sigma >= 0.5) || w <= 0 || h <= 0) return;
  std::vector<float> tmp(size_t(w) * size_t(h) * 4);
  for (int r : text::BoxesFor(sigma)) {
    if (r <= 0) continue;  // a pass of radius 0 copies there and back
    boxRows(pic, tmp.data(), w, h, r);
    boxColumns(tmp.data(), pic, w, h, r);
  }
}

}  // namespace tulvo::render
