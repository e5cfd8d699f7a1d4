#include "internal/render/blur.h"

#include <cstddef>
#include <vector>

#include "internal/text/blur.h"

namespace tulvo::render {

void BlurPic(float* pic, int w, int h, double sigma) {
  if (!(sigma >= 0.5) || w <= 0 || h <= 0) return;
  size_t n = size_t(w) * size_t(h);
  std::vector<float> plane(n);
  for (int c = 0; c < 4; c++) {
    for (size_t i = 0; i < n; i++) plane[i] = pic[i * 4 + c];
    text::BlurPlane(plane.data(), w, h, sigma);
    for (size_t i = 0; i < n; i++) pic[i * 4 + c] = plane[i];
  }
}

}  // namespace tulvo::render
