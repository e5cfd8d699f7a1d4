// Comparing a picture drawn on the CPU with the same drawn on the GPU.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tulvo::picture::testing {

// The first value of got (3 floats a pixel) that differs from want by more
// than tol, or empty.
inline std::string Differs(std::string_view what, std::span<const float> want,
                           std::span<const float> got, float tol) {
  if (want.size() != got.size())
    return fmt::format("{}: {} values, not {}\n", what, got.size(), want.size());
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (!(std::abs(want[i] - got[i]) <= tol) && bad++ == 0) first = i;
  if (bad == 0) return "";
  return fmt::format("{}: {} values differ, first #{} (pixel {}): cpu {} gpu {}\n", what, bad,
                     first, first / 3, want[first], got[first]);
}

}  // namespace tulvo::picture::testing
