/*
 * Fills the plane by rows spread over tasks, each writing its own range and only reading the
 * picture.
 */
#include "internal/render/matte.h"

#include <algorithm>
#include <cstddef>

#include "internal/text/parallel.h"

namespace tulvo::render {

std::vector<float> MatteOf(const text::Pic& pic, std::string_view kind, int w, int h,
                           float opacity) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  std::vector<float> plane(size_t(w) * size_t(h), 0.0f);
  // A kind matching neither test means plain alpha, so "alpha" needs no check.
  bool luma = kind.starts_with("luma"), inverted = kind.ends_with("inverted");
  // Pixels the picture does not hold read as transparent.
  size_t held = pic.P.size() / 4;
  text::Parallel(h, [&](int lo, int hi) {
    for (size_t i = size_t(lo) * w; i < size_t(hi) * w; i++) {
      float v = 0;
      if (i < held) {
        const float* px = &pic.P[i * 4];
        v = luma ? 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2] : px[3];
      }
      // Where the picture holds nothing v is 0, which gives 0, or 1 when inverted.
      plane[i] = inverted ? 1 - v * opacity : v * opacity;
    }
  });
  return plane;
}

}  // namespace tulvo::render
