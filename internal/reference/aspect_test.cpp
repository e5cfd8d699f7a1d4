/*
 * Runs one table of sizes through the naming: listed shapes, unlisted ones, both sides of the 2 %
 * tolerance (1900x1080 is about 1 % off 16:9, 1830x1080 nearly 5 %) and sides that are zero or
 * negative.
 */
#include "internal/reference/aspect.h"

#include <gtest/gtest.h>

namespace tulvo::reference {
namespace {

TEST(AspectName, NamesListedShapesAndSpellsOthersOut) {
  struct Case {
    int64_t w, h;
    const char* want;
  } cases[] = {
      {1920, 1080, "16:9"},
      {1080, 1920, "9:16"},
      {1000, 1000, "1:1"},
      {2048, 858, "2.39:1"},
      {1440, 1080, "4:3"},
      {1000, 300, "3.33:1"},
      {300, 1000, "1:3.33"},
      // Within 2 % of 16:9 still names it; 3 % off does not.
      {1900, 1080, "16:9"},
      {1830, 1080, "1.69:1"},
      {1920, 0, ""},
      {0, 1080, ""},
      {-4, 3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AspectName(c.w, c.h), c.want) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace tulvo::reference
