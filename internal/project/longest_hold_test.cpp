/*
 * Tests the gap rule on short lists of times, then the whole reading on a small film that ffmpeg
 * makes on the spot.
 */
#include "internal/project/longest_hold.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::project {
namespace {

TEST(HoldOf, TheLargestGapWhenItStandsOut) {
  struct Case {
    const char* name;
    std::vector<double> times;
    double hold;
  };
  // In the last case the gaps are 1, 1 and 1.4; the largest stays under 1.5 times the median 1, so
  // it is no hold.
  const Case cases[] = {
      {"two times", {0, 5}, 0},
      {"steady", {0, 0.04, 0.08, 0.12, 0.16}, 0},
      {"a 3 s jump, out of order", {0.08, 0, 3.12, 0.04, 3.16, 3.2}, 3.04},
      {"slightly uneven", {0, 1, 2, 3.4}, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(holdOf(c.times), c.hold, 1e-9) << c.name;
}

TEST(LongestHolds, ReadsThePacketTimesOfEachPictureStream) {
  testdir::TempDir dir;
  const std::string film = dir / "vfr.mkv";
  // Sound first, then frames at 25 fps but for one jump of 3 s after the
  // first second: the picture is stream 1.
  const std::string cmd =
      "ffmpeg -v error -f lavfi -i testsrc2=s=160x90:r=25:d=2 -f lavfi -i sine=d=2 "
      "-map 1:a -map 0:v -vf \"setpts='(N+74*gte(N,25))/25/TB'\" -fps_mode passthrough "
      "-c:v libx264 -c:a aac " +
      film;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::map<int, double> holds = LongestHolds({}, film);
  // The sound stream must not appear, and the picture keeps its index in the file, 1.
  ASSERT_EQ(holds.size(), 1u);
  ASSERT_TRUE(holds.contains(1));
  // Frame 24 stands at 24/25 = 0.96 s and frame 25 at (25 + 74)/25 = 3.96 s, 3 s apart.
  EXPECT_NEAR(holds.at(1), 3, 1e-6);
  EXPECT_TRUE(LongestHolds({}, dir / "none.mkv").empty());
}

}  // namespace
}  // namespace tulvo::project
