/*
 * Holds the size helpers to the edges of their integer types, where a product or sum past 64 bits
 * must be refused, not wrapped.
 */
#include "gpu/src/engine/sizes.h"

#include <gtest/gtest.h>

namespace tulvo::gpu {
namespace {

TEST(Sizes, RefuseWhatWouldWrap) {
  EXPECT_EQ(PlaneBytes(1920, 1080, 16), 1920ull * 1080 * 16);
  // 2^32 − 1 squared fits 64 bits; times 16 does not.
  EXPECT_TRUE(PlaneBytes(0xffffffffu, 0xffffffffu, 1));
  EXPECT_FALSE(PlaneBytes(0xffffffffu, 0xffffffffu, 16));
  EXPECT_TRUE(RangeInside(10, 6, 16));
  EXPECT_FALSE(RangeInside(10, 7, 16));
  EXPECT_FALSE(RangeInside(UINT64_MAX, 2, 16));  // wraps to 1
  // Counts round up, so 17 needs a second group; adding 15 to the largest count in 32 bits would
  // wrap to 14 and give 0 groups.
  const std::pair<std::uint32_t, std::uint32_t> groups[] = {
      {0, 0}, {1, 1}, {16, 1}, {17, 2}, {0xffffffffu, 0x10000000u}};
  for (auto [n, want] : groups) EXPECT_EQ(GroupsOf16(n), want) << n;
}

}  // namespace
}  // namespace tulvo::gpu
