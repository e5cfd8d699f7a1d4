/*
 * Checks the limit, the order of dropping, replacement and clearing through the public methods,
 * with frames of known length so that Size can be worked out by hand.
 */
#include "internal/server/picture/cache/frame_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace tulvo::cache {
namespace {

Bytes bytesOf(std::size_t n, char c = 'x') { return std::make_shared<const std::string>(n, c); }

TEST(FrameCache, KeepsAFrameAsLargeAsTheLimitAloneAndNoLarger) {
  FrameCache c(100);
  c.Store("small", bytesOf(10));
  // 10 + 100 is over the limit, so the older frame goes and 100 bytes, exactly the limit, stay.
  c.Store("full", bytesOf(100));
  EXPECT_TRUE(c.Load("full"));
  EXPECT_FALSE(c.Load("small"));
  EXPECT_EQ(c.Size(), 100);

  c.Store("over", bytesOf(101));
  EXPECT_FALSE(c.Load("over"));
  // A frame that is refused must not push out the ones already held.
  EXPECT_TRUE(c.Load("full"));
  EXPECT_EQ(c.Size(), 100);
}

TEST(FrameCache, DropsTheLeastRecentlyUsed) {
  FrameCache c(250);
  c.Store("A", bytesOf(100, 'a'));
  c.Store("B", bytesOf(100, 'b'));
  // The load makes B the oldest, so C, which brings the total to 300, drops B and leaves 200.
  ASSERT_TRUE(c.Load("A"));
  c.Store("C", bytesOf(100, 'c'));
  EXPECT_FALSE(c.Load("B"));
  ASSERT_TRUE(c.Load("A"));
  EXPECT_EQ(*c.Load("A"), std::string(100, 'a'));
  EXPECT_TRUE(c.Load("C"));
  EXPECT_EQ(c.Size(), 200);
}

TEST(FrameCache, AStoreUnderAKeyReplacesItsFrame) {
  FrameCache c(250);
  c.Store("A", bytesOf(100, 'a'));
  c.Store("A", bytesOf(40, 'n'));
  EXPECT_EQ(*c.Load("A"), std::string(40, 'n'));
  EXPECT_EQ(c.Size(), 40);

  // A new frame too large to keep must not leave the old one to be served.
  c.Store("A", bytesOf(251));
  EXPECT_FALSE(c.Load("A"));
  EXPECT_EQ(c.Size(), 0);
}

TEST(FrameCache, ClearForgetsEverythingAndTheCacheStaysUsable) {
  FrameCache c;
  c.Store("A", bytesOf(10));
  c.Clear();
  EXPECT_FALSE(c.Load("A"));
  EXPECT_EQ(c.Size(), 0);
  c.Store("B", bytesOf(10));
  EXPECT_TRUE(c.Load("B"));
}

}  // namespace
}  // namespace tulvo::cache
