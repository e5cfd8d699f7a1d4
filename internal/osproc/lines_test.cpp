/*
 * Feeds Lines blocks cut at awkward places, with a cap of 5 bytes, and compares the lines handed
 * over and the number of overlong calls.
 */
#include "internal/osproc/lines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::osproc {
namespace {

TEST(Lines, WholeLinesAcrossBlocksThenTheLastOneAndNothingPastAnOverlongLine) {
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> want;
    int overlong;
  };
  // In the last case "1234" and "56" join to 6 bytes, above the cap, so even the line feed in the
  // next block brings no further line.
  for (const Case& c : std::vector<Case>{
           {"split lines and an unended last one", {"a\nb", "c\n\nd"}, {"a", "bc", "", "d"}, 0},
           {"a line at the cap passes", {"12345\n"}, {"12345"}, 0},
           {"past the cap: stopped once, the rest dropped",
            {"ok\n1234", "56", "7\nlater\n", "more"},
            {"ok"},
            1},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    int overlong = 0;
    // Each view is copied, as it holds only during the call.
    Lines lines(5, [&](std::string_view l) { got.emplace_back(l); }, [&] { ++overlong; });
    for (const auto& b : c.blocks) lines.Take(b);
    lines.End();
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(overlong, c.overlong);
    EXPECT_EQ(lines.Overlong(), c.overlong > 0);
  }
}

}  // namespace
}  // namespace tulvo::osproc
