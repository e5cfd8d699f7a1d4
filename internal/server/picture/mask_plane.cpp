/*
 * Turns a list of masks into one coverage plane in two stages. The first places each outline in
 * the frame and settles its feather, opacity, invert flag and mode; the second draws the outlines
 * one after another into a scratch plane and folds each into the result. Because the placed values
 * hold everything but the size that drawing needs, the cache can compare them and skip the costly
 * second stage.
 */
#include "internal/server/picture/mask_plane.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "internal/engine/eval/grade.h"
#include "internal/render/polygon.h"
#include "internal/text/blur.h"
#include "internal/text/parallel.h"

namespace tulvo::picture {

std::vector<PlacedMask> PlaceMasks(std::span<const engine::Mask> masks, const engine::Clip& clip,
                                   const core::Xform& placement, bool keyed, double f, double ar) {
  std::vector<PlacedMask> placed;
  placed.reserve(masks.size());
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const engine::Mask& m = masks[i];
    const int index = static_cast<int>(i);
    // MaskPoly reads the shape through this same lookup, so a key can move the outline as well as
    // change feather or opacity. Keys go by the mask's place in the list.
    auto value = [&](std::string_view name, double base) {
      return keyed ? engine::MaskValue(clip, index, name, f, base) : base;
    };
    PlacedMask& p = placed.emplace_back();
    for (const engine::Point& pt : engine::MaskPoly(m, value, ar)) {
      const auto [x, y] = placement.ToFrame(pt[0], pt[1]);
      // One bad point rules out the whole outline, and later finite points don't bring it back.
      p.placed = p.placed && std::isfinite(x) && std::isfinite(y);
      p.xy.push_back(x);
      p.xy.push_back(y);
    }
    p.feather = value("feather", m.feather);
    p.opacity = static_cast<float>(value("opacity", m.opacity));
    // A key of 0 over a stored 0.5 stays 0 and hides the mask.
    if (m.opacity == 0 && p.opacity == 0) p.opacity = 1;  // 0 stored means not set
    p.invert = m.invert;
    p.mode = m.mode;
  }
  return placed;
}

std::vector<float> DrawMasks(std::span<const PlacedMask> masks, int W, int H) {
  const std::size_t n = static_cast<std::size_t>(std::max(W, 0)) * std::max(H, 0);
  std::vector<float> result(n, 0), work(n);
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const PlacedMask& m = masks[i];
    // The scratch plane is shared by the masks, so the last outline has to go, even when this one
    // isn't drawn.
    std::fill(work.begin(), work.end(), 0.0f);
    // An outline that can't be placed in the frame covers nothing.
    if (m.placed && n > 0) render::RasterPoly(work.data(), W, H, m.xy);

    if (m.feather > 0) text::BlurPlane(work.data(), W, H, H * m.feather);

    const float opacity = m.opacity;
    const bool first = i == 0;
    // A first intersect would multiply the zeros of the empty result, so it adds instead. A first
    // subtract cuts from full coverage.
    const bool subtract = m.mode == "subtract", intersect = m.mode == "intersect" && !first;
    // A pixel depends only on its own index, so rows can be split freely; the masks themselves
    // stay in order.
    text::Parallel(H, [&](int lo, int hi) {
      for (std::size_t p = static_cast<std::size_t>(lo) * W; p < static_cast<std::size_t>(hi) * W;
           ++p) {
        const float a = std::min(work[p], 1.0f);
        const float b = (m.invert ? 1 - a : a) * opacity;
        float& r = result[p];
        if (subtract)
          r = first ? 1 - b : r * (1 - b);
        else if (intersect)
          r *= b;
        else
          r = std::max(r, b);
      }
    });
  }
  return result;
}

std::vector<float> MaskPlane(std::span<const engine::Mask> masks, const engine::Clip& clip,
                             const core::Xform& placement, int W, int H, bool keyed, double f,
                             double ar) {
  return DrawMasks(PlaceMasks(masks, clip, placement, keyed, f, ar), W, H);
}

const std::vector<float>& MaskCache::Plane(std::vector<PlacedMask> masks, int W, int H) {
  if (W != W_ || H != H_ || masks != masks_) {
    plane_ = DrawMasks(masks, W, H);
    // Moved only after drawing, which still reads them.
    masks_ = std::move(masks);
    W_ = W;
    H_ = H;
  }
  return plane_;
}

}  // namespace tulvo::picture
