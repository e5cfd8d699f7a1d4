#include "internal/project/look_at.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/project/ff.h"
#include "internal/project/ff_stream.h"
#include "internal/testdir/testdir.h"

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

TEST(SceneLines, TakesTheReportedTimesAsNearestFrames) {
  SceneLines s(25);
  s.Line("frame:0    pts:12800   pts_time:1.0");
  s.Line("lavfi.scene_score=0.555256");  // no time
  s.Line("frame:1    pts:25600   pts_time:2.019");
  s.Line("frame=  75 fps=0.0 q=-0.0 Lsize=N/A time=00:00:03.00 pts_time:9");  // a progress line
  EXPECT_THAT(s.Frames(), ElementsAre(25, 50));
}

TEST(GreyFrames, TheFirstFramesAtTheEightTimes) {
  // 10 s at 25: times 0.625, 1.875, ... 9.375 s.
  EXPECT_THAT(GreyFrames(25, 10), ElementsAre(16, 47, 79, 110, 141, 172, 204, 235));
  // Times that fall on one frame of a short film sample it once.
  EXPECT_THAT(GreyFrames(25, 0.2), ElementsAre(1, 2, 3, 4, 5));
}

TEST(Look, ReadsTheCutsAndBrightnessOfARealRun) {
  testdir::TempDir dir;
  const std::string film = dir / "cuts.mp4";
  // Three colours of one second each at 25 fps: cuts at frames 25 and 50.
  const std::string cmd =
      "ffmpeg -v error -f lavfi -i color=c=red:s=320x180:r=25:d=1 -f lavfi -i "
      "color=c=blue:s=320x180:r=25:d=1 -f lavfi -i color=c=yellow:s=320x180:r=25:d=1 "
      "-filter_complex concat=n=3:v=1 -c:v libx264 -pix_fmt yuv420p " +
      film;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // A folder name that needs quoting in a filter graph.
  const std::string reports = dir / "it's [a], b; c";
  ASSERT_TRUE(std::filesystem::create_directories(reports));
  const std::string scenes = reports + "/scenes.txt", greys = reports + "/greys.raw";

  Look look(25);
  errs::Status ran =
      FFFrames({},
               {"-i", FileArg(film), "-filter_complex",
                "[0:0]scale=160:-2[look];" + LookBranches("25", 25, 3, scenes), "-map", "[greys]",
                "-fps_mode", "passthrough", "-f", "rawvideo", FileArg(greys), "-map", "[steps]",
                "-fps_mode", "passthrough", "-f", "rawvideo", "pipe:1"},
               stepFrameBytes, [&](std::string_view frame) { look.Step(frame); });
  ASSERT_TRUE(ran.ok()) << ran.error().message();
  EXPECT_EQ(std::filesystem::file_size(greys), 8u * 96 * 54);

  engine::Source src;
  look.Finish(scenes, greys, src);
  EXPECT_THAT(src.index.cuts, ElementsAre(25, 50));
  EXPECT_GT(src.index.luma.mean, 0.1);
  EXPECT_LT(src.index.luma.lo, src.index.luma.hi);

  // Reports that are not there leave the cuts and brightness as they were.
  engine::Source untouched;
  Look(25).Finish(dir / "none.txt", dir / "none.raw", untouched);
  EXPECT_TRUE(untouched.index.cuts.empty());
  EXPECT_EQ(untouched.index.luma, engine::Luma{});
}

TEST(JoinSteps, AddsOnlyStepsAwayFromTheCutsAndSorts) {
  std::vector<int64_t> cuts = {50, 10};
  JoinSteps(cuts, {12, 30, 32, 53, 100});
  // 12 lies by 10; 32 lies by 30 once 30 is in; 53 is three from 50.
  EXPECT_THAT(cuts, ElementsAre(10, 30, 50, 53, 100));
}

}  // namespace
}  // namespace tulvo::project
