/*
 * Feeds a table of runs through one call each and compares share and spells, order included, so a
 * change in joining, ranking, cutting or rounding shows up under its case name.
 */
#include "internal/audio/overs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tulvo::audio {
namespace {

// gtest's own Run shadows the name inside a test.
using Frames = audio::Run;

TEST(Overs, JoinsCloseRunsAndKeepsTheLongest) {
  struct Case {
    std::string name;
    std::vector<Frames> runs;
    int64_t n, gap;
    double share;
    std::vector<Frames> longest;
  };
  // Seven runs total 1 + 3 + 2 + 7 + 5 + 4 + 6 = 28 frames of 1000, so the share of 0.028 still
  // counts the run {0, 1} that the cut to six drops. Runs {0, 5} and {17, 20} lie exactly 17 - 5 =
  // 12 apart and join.
  const std::vector<Case> cases = {
      {"near runs join, the share counts only their frames",
       {{10, 20}, {30, 40}},
       100,
       12,
       0.2,
       {{10, 40}}},
      {"a gap of exactly gap frames still joins", {{0, 5}, {17, 20}}, 100, 12, 0.08, {{0, 20}}},
      {"runs further apart stay apart, longest first",
       {{0, 5}, {20, 30}},
       100,
       12,
       0.15,
       {{20, 30}, {0, 5}}},
      {"seven runs keep only the six longest",
       {{0, 1}, {100, 103}, {200, 202}, {300, 307}, {400, 405}, {500, 504}, {600, 606}},
       1000,
       12,
       0.028,
       {{300, 307}, {600, 606}, {400, 405}, {500, 504}, {100, 103}, {200, 202}}},
      {"a share to the nearest thousandth", {{0, 1}}, 3, 0, 0.333, {{0, 1}}},
      {"a stretch under two frames counts as one", {{0, 1}}, 0, 12, 1, {{0, 1}}},
      {"no runs", {}, 100, 12, 0, {}},
  };
  for (const Case& c : cases) {
    OverLimit got = Overs(c.runs, c.n, c.gap);
    EXPECT_DOUBLE_EQ(got.share, c.share) << c.name;
    EXPECT_EQ(got.longest, c.longest) << c.name;
  }
}

}  // namespace
}  // namespace tulvo::audio
