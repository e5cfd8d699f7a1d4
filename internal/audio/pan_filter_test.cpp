/*
 * Compares whole filter strings, so the four decimals, the channel order and the trailing comma
 * are all fixed by the table.
 */
#include "internal/audio/pan_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tulvo::audio {
namespace {

TEST(PanFilter, TurnsTheFarSideDownByTheCosine) {
  // -2 and 3 lie outside the range and must give the full left and right positions.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, ""},
      {0.5, "pan=stereo|c0=0.7071*c0|c1=1.0000*c1,"},
      {1, "pan=stereo|c0=0.0000*c0|c1=1.0000*c1,"},
      {-0.25, "pan=stereo|c0=1.0000*c0|c1=0.9239*c1,"},
      {-2, "pan=stereo|c0=1.0000*c0|c1=0.0000*c1,"},
      {3, "pan=stereo|c0=0.0000*c0|c1=1.0000*c1,"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(PanFilter(v), want) << v;
}

}  // namespace
}  // namespace tulvo::audio
