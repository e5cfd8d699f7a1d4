#include "internal/text/noise.h"

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

// Values worked out by hand from the hash in 32-bit arithmetic.
TEST(GrainNoise, FixedValues) {
  struct Case {
    int x, y, f;
    float want;
  } cases[] = {
      {0, 0, 0, 0.0f},
      {1, 2, 3, 0.21683306794363666f},
      {-5, 7, 100, 0.36397590422486686f},
      {1919, 1079, 7, 0.1919126625008978f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(GrainNoise(c.x, c.y, c.f), c.want) << c.x << "," << c.y;
}

}  // namespace
}  // namespace tulvo::text
