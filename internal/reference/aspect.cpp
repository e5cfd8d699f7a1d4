/*
 * Names a frame shape by comparing its ratio with the listed aspects in order, the tolerance being
 * relative to the given shape, and otherwise prints the ratio with the larger side first.
 */
#include "internal/reference/aspect.h"

#include <cmath>

#include <fmt/format.h>

#include "internal/engine/model/vocab.h"

namespace tulvo::reference {

std::string AspectName(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return "";
  const double r = double(w) / double(h);
  for (std::string_view name : engine::Aspects)
    if (std::abs(engine::AspectRatio(name) - r) < 0.02 * r) return std::string(name);
  if (r >= 1) return fmt::format("{:.2f}:1", r);
  return fmt::format("1:{:.2f}", double(h) / double(w));
}

}  // namespace tulvo::reference
