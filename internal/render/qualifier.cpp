/*
 * Scores a colour as the product of up to three fades, for hue, saturation and Rec. 709 luma, so a
 * colour wholly outside one bounded range scores 0 whatever the others say.
 */
#include "internal/render/qualifier.h"

#include <algorithm>
#include <cmath>

#include "internal/engine/eval/grade.h"
#include "internal/render/hue.h"

namespace tulvo::render {
namespace {

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

float Qualified(const engine::Qualifier& q, float r, float g, float b) {
  float soft = q.soft > 0 ? float(q.soft) : 0.02f;
  HueSat hs = HueOf(r, g, b);
  float k = 1;
  if (q.hue_width > 0) {
    engine::HueSpan span = engine::HueRange(q);
    float d = std::abs(hs.hue - float(span.centre));
    // Hue is a circle of length 1: 0.95 and 0.05 lie 0.1 apart, not 0.9.
    float dd = std::min(d, 1 - d);
    k = unit((0.5f * float(span.width) + soft - dd) / soft);
  }
  auto fade = [&](float v, double lo, double hi) {
    if (!(lo > 0 || hi > 0)) return;
    k *= unit((v - float(lo) + soft) / soft);
    if (hi > 0) k *= unit((float(hi) + soft - v) / soft);
  };
  fade(hs.sat, q.sat_lo, q.sat_hi);
  fade(0.2126f * r + 0.7152f * g + 0.0722f * b, q.luma_lo, q.luma_hi);
  return k;
}

}  // namespace tulvo::render
