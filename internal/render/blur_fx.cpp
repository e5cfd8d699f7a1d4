/*
 * Blurs a float RGBA picture in place, either by handing a sigma scaled to the height to BlurPic
 * or by averaging samples along the line to the centre. The zoom blur first tabulates the sample
 * positions, then reads from a copy while bands of rows are written in parallel.
 */
#include "internal/render/blur_fx.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "internal/render/blur.h"
#include "internal/text/parallel.h"

namespace tulvo::render {

void blur(float* pic, int w, int h, const engine::Effect&, double b) {
  BlurPic(pic, w, h, 0.025 * b * h);
}

void zoomBlur(float* pic, int w, int h, double by) {
  // Written as !(by > 0) so that NaN is turned away too.
  if (w <= 0 || h <= 0 || !(by > 0) || !std::isfinite(by)) return;
  const int n = int(std::clamp(std::ceil(std::max(w, h) * by * 0.5), 4.0, 32.0));
  // Where sample i of each column and each row lies, worked out once: the
  // sample at (x, y) is (cols[i][x], rows[i][y]).
  std::vector<int> cols(size_t(n) * w), rows(size_t(n) * h);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int i = 0; i < n; i++) {
    // Sample 0 is the pixel itself, and the last stops one step short of the full reach. Once by
    // is large enough, s turns negative and the samples cross the centre, so the positions are
    // clamped.
    const double s = 1 - i * by / n;
    for (int x = 0; x < w; x++)
      cols[size_t(i) * w + x] = int(std::clamp(std::trunc((x + 0.5 - cx) * s + cx), 0.0, w - 1.0));
    for (int y = 0; y < h; y++)
      rows[size_t(i) * h + y] = int(std::clamp(std::trunc((y + 0.5 - cy) * s + cy), 0.0, h - 1.0));
  }
  // Without the copy, later pixels would average values already blurred.
  const std::vector<float> copy(pic, pic + size_t(w) * size_t(h) * 4);
  const float inv = 1.0f / float(n);
  text::Parallel(h, [&](int lo, int hi) {
    std::vector<const float*> from(n);
    for (int y = lo; y < hi; y++) {
      for (int i = 0; i < n; i++) from[i] = copy.data() + size_t(rows[size_t(i) * h + y]) * w * 4;
      float* out = pic + size_t(y) * w * 4;
      for (int x = 0; x < w; x++) {
        float sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; i++) {
          const float* s = from[i] + size_t(cols[size_t(i) * w + x]) * 4;
          for (int c = 0; c < 4; c++) sum[c] += s[c];
        }
        for (int c = 0; c < 4; c++) out[size_t(x) * 4 + c] = sum[c] * inv;
      }
    }
  });
}

}  // namespace tulvo::render
