/*
 * Compares whole filter texts for factors inside, above and below the range of one filter.
 */
#include "internal/audio/atempo.h"

#include <gtest/gtest.h>

namespace tulvo::audio {
namespace {

TEST(Atempo, KeepsEveryFilterInFFmpegsRange) {
  EXPECT_EQ(Atempo(1), ",atempo=1.000000");
  // One halving leaves exactly 2, which one filter still takes, so the loop stops there.
  EXPECT_EQ(Atempo(4), ",atempo=2,atempo=2.000000");
  EXPECT_EQ(Atempo(5), ",atempo=2,atempo=2,atempo=1.250000");
  EXPECT_EQ(Atempo(0.1), ",atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.800000");
}

}  // namespace
}  // namespace tulvo::audio
