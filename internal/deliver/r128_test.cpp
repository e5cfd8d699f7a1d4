/*
 * Runs R128Summary over whole, repeated, silent and damaged reports, checking both values and the
 * ok flag.
 */
#include "internal/deliver/r128.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tulvo::deliver {
namespace {

// The heading "True peak:" has a small p, so the search for "Peak:" passes over it to the value.
constexpr std::string_view summary(R"([Parsed_ebur128_0 @ 0x1] Summary:

  Integrated loudness:
    I:         -20.3 LUFS
    Threshold: -30.4 LUFS

  Loudness range:
    LRA:         0.0 LU

  True peak:
    Peak:       -8.9 dBFS
)");

TEST(R128Summary, ReadsTheLastSummary) {
  struct Case {
    std::string name, text;
    R128 want;
  };
  // Its values differ from the main summary's, so reading the wrong one would show.
  const std::string earlier = "Summary:\n I: -40.0 LUFS\n Peak: -30.0 dBFS\n";
  const std::vector<Case> cases = {
      {"one", std::string(summary), {-20.3, -8.9, true}},
      {"the last of two", earlier + std::string(summary), {-20.3, -8.9, true}},
      {"none", "I: -20.0 LUFS Peak: -1.0", {0, 0, false}},
      {"silence", "Summary:\n I: -inf LUFS\n Peak: -inf dBFS\n", {0, 0, false}},
      {"no peak", "Summary:\n I: -23.0 LUFS\n", {-23, 0, false}},
      {"a word", "Summary:\n I: -23.0LUFS\n Peak: -1.5\n", {0, -1.5, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const R128 got = R128Summary(c.text);
    // Values are compared even when ok is false, since one readable figure is kept.
    EXPECT_DOUBLE_EQ(got.I, c.want.I);
    EXPECT_DOUBLE_EQ(got.peak, c.want.peak);
    EXPECT_EQ(got.ok, c.want.ok);
  }
}

}  // namespace
}  // namespace tulvo::deliver
