#include "internal/text/blur.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

TEST(BoxesFor, ThreePassRadii) {
  struct Case {
    double sigma;
    std::array<int, 3> want;
  } cases[] = {
      {0.6, {0, 0, 1}}, {1, {0, 0, 1}}, {3, {2, 2, 3}}, {10, {9, 9, 10}}, {0, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(BoxesFor(c.sigma), c.want) << "sigma " << c.sigma;
}

// Box passes by the definition: each sample the mean of the 2r+1 around it,
// positions beyond the edges taken from the edge.
std::vector<float> boxByHand(std::vector<float> p, int w, int h, std::array<int, 3> radii) {
  for (int r : radii) {
    if (r <= 0) continue;
    std::vector<float> t(p.size());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        double s = 0;
        for (int k = -r; k <= r; k++) s += p[y * w + std::clamp(x + k, 0, w - 1)];
        t[y * w + x] = float(s / (2 * r + 1));
      }
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        double s = 0;
        for (int k = -r; k <= r; k++) s += t[std::clamp(y + k, 0, h - 1) * w + x];
        p[y * w + x] = float(s / (2 * r + 1));
      }
  }
  return p;
}

TEST(BlurPlane, MatchesBoxPassesByHand) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(0, 1);
  // Wide enough that the columns split over several tasks; radii past the
  // sides of the small plane repeat its edges.
  for (auto [w, h, sigma] : {std::tuple{7, 5, 0.6}, {200, 40, 2.5}, {64, 64, 6.0}, {9, 3, 12.0}}) {
    std::vector<float> plane(w * h);
    for (auto& v : plane) v = value(rng);
    auto want = boxByHand(plane, w, h, BoxesFor(sigma));
    BlurPlane(plane.data(), w, h, sigma);
    for (int i = 0; i < w * h; i++)
      ASSERT_NEAR(plane[i], want[i], 1e-4) << w << "x" << h << " sigma " << sigma << " at " << i;
  }
}

TEST(BlurPlane, SmallSigmaLeavesThePlaneAndAConstantStays) {
  std::vector<float> plane = {0, 1, 0, 1, 0, 1};
  auto before = plane;
  BlurPlane(plane.data(), 3, 2, 0.49);
  EXPECT_EQ(plane, before);

  for (double sigma : {0.5, 1.7, 40.0}) {
    std::vector<float> flat(33 * 21, 0.3f);
    BlurPlane(flat.data(), 33, 21, sigma);
    for (float v : flat) ASSERT_NEAR(v, 0.3f, 1e-6) << "sigma " << sigma;
  }
}

}  // namespace
}  // namespace tulvo::text
