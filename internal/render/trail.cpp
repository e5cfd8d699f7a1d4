/*
 * Blends the kept, faded picture in behind the new one, then stores the result as the next call's
 * trail, so older frames fade a step further each time.
 */
#include "internal/render/trail.h"

#include <algorithm>
#include <cstddef>

#include "internal/text/colours.h"
#include "internal/text/parallel.h"

namespace tulvo::render {

void TrailStep(text::Pic& buf, TrailPic& kept, const engine::Effect& fx, double amount) {
  // Written this way round, a NaN amount also changes nothing.
  if (!(amount > 0)) return;
  if (kept.pic.W != buf.W || kept.pic.H != buf.H || kept.pic.P.size() != buf.P.size()) {
    kept.pic = buf;
    return;
  }
  // From 0.5 up to 0.85 at amount 1; always below 1, so a trail dies away.
  float fade = 0.5f + 0.35f * float(std::min(1.0, amount));
  bool tint = !fx.color.empty() && fx.color != "none";
  auto tone = text::RGBOf(fx.color, {255, 255, 255, 255});
  int n = int(buf.P.size() / 4);
  text::Parallel(n, [&](int lo, int hi) {
    for (size_t i = size_t(lo) * 4; i < size_t(hi) * 4; i += 4) {
      float* px = &buf.P[i];
      float* old = &kept.pic.P[i];
      float ta = old[3] * fade;
      if (ta > 0) {
        float behind = 1 - px[3];  // the trail lies behind the picture
        for (int c = 0; c < 3; c++) px[c] += (tint ? tone[c] * ta : old[c] * fade) * behind;
        px[3] += behind * ta;
      }
      std::copy(px, px + 4, old);
    }
  });
}

}  // namespace tulvo::render
