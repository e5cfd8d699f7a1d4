/*
 * Runs a transform's steps in list order on one double triple, each step seeing what the one
 * before it left, and samples the whole chain into a cube.
 */
#include "internal/colour/transform.h"

#include <thread>

namespace tulvo::colour {

RGB Transform::Apply(float r, float g, float b) const {
  RGB64 c{r, g, b};
  Apply64(c);
  return {float(c[0]), float(c[1]), float(c[2])};
}

void Transform::Apply64(RGB64& c) const {
  for (const auto& step : steps_) step(c);
}

std::vector<float> Transform::Cube(int n, double lo, double hi) const {
  // A grid needs both ends.
  if (n < 2) return {};
  const size_t side = size_t(n);
  std::vector<float> out(side * side * side * 3);
  const double spacing = (hi - lo) / double(n - 1);
  auto value = [&](int i) { return i * spacing + lo; };
  // One task per blue slice; each writes only its own slice.
  std::vector<std::jthread> tasks;
  tasks.reserve(side);
  for (int b = 0; b < n; ++b) {
    tasks.emplace_back([&, b] {
      for (int g = 0; g < n; ++g)
        for (int r = 0; r < n; ++r) {
          RGB64 c{value(r), value(g), value(b)};
          Apply64(c);
          // For n = 4, the point r = 1, g = 2, b = 3 starts at 3 · (1 + 4 · 14) = 171.
          float* at = &out[3 * (size_t(r) + side * (size_t(g) + side * size_t(b)))];
          at[0] = float(c[0]);
          at[1] = float(c[1]);
          at[2] = float(c[2]);
        }
    });
  }
  // Destroying a jthread joins it, so every slice is written before out is returned.
  tasks.clear();
  return out;
}

}  // namespace tulvo::colour
