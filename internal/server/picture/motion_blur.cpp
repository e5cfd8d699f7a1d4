/*
 * Measures how far a layer travels between the two ends of the shutter and turns that distance
 * into a list of placements to draw. A clip with nothing to blur gets its single placement back.
 */
#include "internal/server/picture/motion_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "internal/engine/eval/keys.h"
#include "internal/engine/eval/transform.h"

namespace tulvo::picture {

std::vector<Xform> blurSamples(const engine::Clip& c, double o, double fps, double W, double H,
                               double fw, double fh, const Xform& here) {
  const engine::Effect* e = engine::EffectOf(c, "motion_blur");
  if (!e || !engine::Moving(c)) return {here};
  const double sh = engine::Amount(c, *e, o);
  if (!(sh > 0)) return {here};
  // The shutter is centred on o, then shifted to stay inside the clip: at o 99.5 with a shutter of
  // 2 in a clip of 100 frames it runs from 98 to 100.
  const double t0 = std::max(0.0, std::min(o - sh / 2, double(c.len) - sh));
  auto at = [&](double t) { return XfOf(engine::TransformAt(c, t, fps), W, H, fw, fh); };
  const Xform D = at(t0), E = at(t0 + sh);
  double moved = 0;
  int most = 32;
  if (here.Fwd) {
    most = 8;
    for (auto [u, v] : {std::array{0., 0.}, {1., 0.}, {1., 1.}, {0., 1.}}) {
      const auto [dx, dy] = D.ToFrame(u, v);
      const auto [ex, ey] = E.ToFrame(u, v);
      moved = std::max(moved, std::hypot(dx - ex, dy - ey));
    }
  } else {
    moved = std::abs(D.W - E.W) / 2 + std::abs(D.H - E.H) / 2 +
            std::hypot(D.Cx - E.Cx, D.Cy - E.Cy) +
            std::numbers::pi / 180 * std::abs(D.Rot - E.Rot) * std::max(D.W, D.H) / 2;
  }
  // A movement that is not a number draws the one placement.
  if (!(moved > 0)) return {here};
  // The cap is applied before the cast, so a huge distance cannot overflow the int. A move of 10
  // pixels gives 3.
  const int n = int(std::min(double(most), std::ceil(moved / 4)));
  if (n < 2) return {here};
  std::vector<Xform> xs;
  xs.reserve(size_t(n));
  for (int i = 0; i < n; ++i) xs.push_back(at(t0 + double(i) * sh / double(n - 1)));
  return xs;
}

}  // namespace tulvo::picture
