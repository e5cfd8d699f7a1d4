/*
 * Clamps the position, then writes one gain for each channel, with the cosine going to the side
 * away from the pan.
 */
#include "internal/audio/pan_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace tulvo::audio {

std::string PanFilter(double v) {
  v = std::clamp(v, -1.0, 1.0);
  if (v == 0) return "";
  // At 0.5 this is cos(π/4) = 0.7071.
  const double far = std::cos(std::abs(v) * std::numbers::pi / 2);
  const double left = v > 0 ? far : 1, right = v > 0 ? 1 : far;
  return fmt::format("pan=stereo|c0={:.4f}*c0|c1={:.4f}*c1,", left, right);
}

}  // namespace tulvo::audio
