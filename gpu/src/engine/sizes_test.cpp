#include "gpu/src/engine/sizes.h"

#include <gtest/gtest.h>

namespace tulvo::gpu {
namespace {

TEST(Sizes, RefuseWhatWouldWrap) {
  EXPECT_EQ(planeBytes(1920, 1080, 16), 1920ull * 1080 * 16);
  // 2^32 − 1 squared fits 64 bits; times 16 does not.
  EXPECT_TRUE(planeBytes(0xffffffffu, 0xffffffffu, 1));
  EXPECT_FALSE(planeBytes(0xffffffffu, 0xffffffffu, 16));
  EXPECT_TRUE(rangeInside(10, 6, 16));
  EXPECT_FALSE(rangeInside(10, 7, 16));
  EXPECT_FALSE(rangeInside(UINT64_MAX, 2, 16));  // wraps to 1
  const std::pair<std::uint32_t, std::uint32_t> groups[] = {
      {0, 0}, {1, 1}, {16, 1}, {17, 2}, {0xffffffffu, 0x10000000u}};
  for (auto [n, want] : groups) EXPECT_EQ(groupsOf16(n), want) << n;
}

}  // namespace
}  // namespace tulvo::gpu
