#include "internal/render/blur.h"

#include <cstddef>
#include <vector>

#include "internal/text/blur.h"
#include "internal/text/parallel.h"

namespace tulvo::render {

void BlurPic(float* pic, int w, int h, double sigma, int channels) {
  if (!(sigma >= 0.5) || w <= 0 || h <= 0) return;
  size_t n = size_t(w) * size_t(h);
  std::vector<float> plane(n);
  // The copies in and out stride through the whole picture: split them too.
  auto rows = [&](auto&& fn) {
    text::Parallel(h, [&](int lo, int hi) {
      for (size_t i = size_t(lo) * w; i < size_t(hi) * w; i++) fn(i);
    });
  };
  for (int c = 0; c < channels && c < 4; c++) {
    rows([&](size_t i) { plane[i] = pic[i * 4 + c]; });
    text::BlurPlane(plane.data(), w, h, sigma);
    rows([&](size_t i) { pic[i * 4 + c] = plane[i]; });
  }
}

}  // namespace tulvo::render
