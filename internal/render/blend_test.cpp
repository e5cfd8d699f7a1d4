#include "internal/render/blend.h"

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

TEST(BlendCh, EachModeOnOneValue) {
  struct Case {
    int mode;
    float a, b, want;
  } cases[] = {
      {0, 0.75f, 0.2f, 0.75f}, {10, 0.75f, 0.2f, 0.75f}, {-1, 0.75f, 0.2f, 0.75f},
      {1, 0.75f, 0.2f, 0.15f}, {2, 0.75f, 0.2f, 0.8f},   {3, 0.75f, 0.2f, 0.3f},
      {3, 0.25f, 0.6f, 0.4f},                            // dark and light backdrop
      {4, 0.75f, 0.2f, 0.28f}, {4, 0.25f, 0.6f, 0.48f},  // c = min(b, 1 - b)
      {5, 0.75f, 0.2f, 0.6f},  {5, 0.25f, 0.6f, 0.3f},   // light and dark layer
      {6, 0.75f, 0.2f, 0.95f}, {6, 0.7f, 0.6f, 1.0f},    {7, 0.2f, 0.75f, 0.55f},
      {8, 0.75f, 0.2f, 0.2f},  {9, 0.75f, 0.2f, 0.75f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(BlendCh(c.mode, c.a, c.b), c.want, 1e-6) << "mode " << c.mode << " a " << c.a;
}

}  // namespace
}  // namespace tulvo::render
