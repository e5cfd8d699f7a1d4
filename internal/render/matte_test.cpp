/*
 * Compares MatteOf with the same formulas written out per pixel, over one picture and five pairs
 * of kind and opacity.
 */
#include "internal/render/matte.h"

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

TEST(MatteOf, KindsAndOpacity) {
  // Rows enough to split over tasks; each pixel its own colour.
  const int w = 8, h = 64;
  text::Pic pic = text::NewPic(w, h);
  for (int i = 0; i < w * h; i++) {
    // Alpha repeats after 11 pixels and blue's factor after 7, so a pair comes back only after 77
    // and a value taken from a wrong pixel shows.
    float a = float(i % 11) / 10;
    pic.P[i * 4 + 0] = 0.2f * a;
    pic.P[i * 4 + 1] = 0.5f * a;
    pic.P[i * 4 + 2] = float(i % 7) / 6 * a;
    pic.P[i * 4 + 3] = a;
  }
  auto luma = [&](int i) {
    return 0.2126f * pic.P[i * 4] + 0.7152f * pic.P[i * 4 + 1] + 0.0722f * pic.P[i * 4 + 2];
  };
  auto alpha = [&](int i) { return pic.P[i * 4 + 3]; };
  struct Case {
    const char* kind;
    float opacity;
    std::function<float(int)> want;
  } cases[] = {
      {"alpha", 1, alpha},
      {"alpha", 0.5f, [&](int i) { return alpha(i) * 0.5f; }},
      {"alpha_inverted", 0.8f, [&](int i) { return 1 - alpha(i) * 0.8f; }},
      {"luma", 1, luma},
      {"luma_inverted", 0.5f, [&](int i) { return 1 - 0.5f * luma(i); }},
  };
  for (const auto& c : cases) {
    auto plane = MatteOf(pic, c.kind, w, h, c.opacity);
    // Stops the test on a wrong size, before the loop below would index past the plane.
    ASSERT_EQ(plane.size(), size_t(w * h));
    for (int i = 0; i < w * h; i++) ASSERT_NEAR(plane[i], c.want(i), 1e-6) << c.kind << " at " << i;
  }
}

}  // namespace
}  // namespace tulvo::render
