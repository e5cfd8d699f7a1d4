#include "internal/project/look_at.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::project {
namespace {

using ::testing::ElementsAre;

TEST(LumaOf, MeanAndTheOneAndNinetyNinthPercentiles) {
  Histogram h{};
  h[0] = 1;  // 1 % of 100 is reached at 0
  h[100] = 97;
  h[255] = 2;  // 99 % is reached only at 255
  engine::Luma l;
  LumaOf(h, l);
  EXPECT_DOUBLE_EQ(l.mean, 0.4);  // (9700 + 510) / 100 / 255 = 0.40039...
  EXPECT_DOUBLE_EQ(l.lo, 0);
  EXPECT_DOUBLE_EQ(l.hi, 1);

  engine::Luma untouched{.mean = 0.5, .lo = 0.1, .hi = 0.9};
  LumaOf(Histogram{}, untouched);
  EXPECT_EQ(untouched, (engine::Luma{.mean = 0.5, .lo = 0.1, .hi = 0.9}));
}

TEST(SceneLines, TakesTheShowinfoTimesAsNearestFrames) {
  SceneLines s(25);
  s.Line("[Parsed_showinfo_2 @ 0x55] n:   0 pts:  12800 pts_time:1.0     duration:512");
  s.Line("[Parsed_showinfo_2 @ 0x55] n:   1 pts:  25600 pts_time:2.019   duration:512");
  s.Line("frame=  75 fps=0.0 q=-0.0 Lsize=N/A time=00:00:03.00 pts_time:9");  // not showinfo
  s.Line("[Parsed_showinfo_2 @ 0x55] config in time_base: 1/12800");          // no time
  EXPECT_THAT(s.Frames(), ElementsAre(25, 50));
}

TEST(JoinSteps, AddsOnlyStepsAwayFromTheCutsAndSorts) {
  std::vector<int64_t> cuts = {50, 10};
  JoinSteps(cuts, {12, 30, 32, 53, 100});
  // 12 lies by 10; 32 lies by 30 once 30 is in; 53 is three from 50.
  EXPECT_THAT(cuts, ElementsAre(10, 30, 50, 53, 100));
}

}  // namespace
}  // namespace tulvo::project
