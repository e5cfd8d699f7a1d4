/*
 * Decodes a YUV frame pixel by pixel into premultiplied RGBA floats. Form supplies the integer
 * samples, with chroma already interpolated to the luma pixel. They are scaled by range, turned
 * into RGB with the frame's kr and kb, clamped and multiplied by alpha.
 */
#include "internal/gpu/to_pic.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "internal/text/parallel.h"

namespace tulvo::gpu {

void ToPic(const YUV& frame, text::Pic& pic) {
  const Form& f = frame.Form;
  const std::span<const std::uint8_t> raw(frame.Raw);
  // At 10 bits top is 1023 and s is 4, so video-range white, 940, gives (940 - 64) / 876 = 1.
  const float top = std::ldexp(1.0f, static_cast<int>(f.depth)) - 1;
  const float s = std::ldexp(1.0f, static_cast<int>(f.depth) - 8);
  const float kr = static_cast<float>(f.kr), kb = static_cast<float>(f.kb), kg = 1 - kr - kb;
  const int w = pic.W;
  text::Parallel(pic.H, [&](int lo, int hi) {
    for (int y = lo; y < hi; ++y) {
      for (int x = 0; x < w; ++x) {
        float luma = f.sample(raw, 0, x, y, 0), cb = f.chroma(raw, x, y, 0), cr = f.chroma(raw, x, y, 1);
        if (f.full) {
          luma /= top;
          cb = (cb - 128 * s) / top;
          cr = (cr - 128 * s) / top;
        } else {
          luma = (luma - 16 * s) / (219 * s);
          cb = (cb - 128 * s) / (224 * s);
          cr = (cr - 128 * s) / (224 * s);
        }
        const float r = luma + 2 * (1 - kr) * cr, b = luma + 2 * (1 - kb) * cb;
        const float g = (luma - kr * r - kb * b) / kg;  // from the unclamped r and b
        // Alpha is divided by top even in a video-range frame.
        const float a = f.alpha ? f.sample(raw, 3, x, y, 0) / top : 1.0f;
        float* px = &pic.P[(static_cast<std::size_t>(y) * w + x) * 4];
        px[0] = std::clamp(r, 0.0f, 1.0f) * a;
        px[1] = std::clamp(g, 0.0f, 1.0f) * a;
        px[2] = std::clamp(b, 0.0f, 1.0f) * a;
        px[3] = a;
      }
    }
  });
}

}  // namespace tulvo::gpu
