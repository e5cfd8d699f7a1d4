#include "internal/server/picture/finish/subject_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "internal/server/picture/finish/finish_fixture_test.h"

namespace tulvo::finish {
namespace {

using testing::MakeMedia;
using testing::SourceOf;

struct Media {
  testdir::TempDir dir{"tulvo-subject-media"};
  std::string square, broken;
  Media() {
    // A red square 32 pixels wide moving right at 60 pixels a second over a
    // still textured grey picture, 4 s at 25 frames a second.
    square = MakeMedia(dir.path, "square.mkv",
                       {"-f", "lavfi", "-i",
                        "nullsrc=s=320x180:r=25:d=4,format=yuv444p,"
                        "geq=lum='128+50*sin(X*X/900+Y/7)*cos(Y*Y/500+X/11)':cb=128:cr=128[bg];"
                        "color=c=red:s=32x32:r=25[sq];[bg][sq]overlay=x='20+t*60':y=74:shortest=1",
                        "-c:v", "ffv1"});
    broken = dir / "broken.mkv";
    std::ofstream(broken) << "no picture in here";
  }
};

const Media& media() {
  static Media* m = new Media();
  return *m;
}

// Where the square's centre is at source frame f, as an offset from the
// picture's centre.
double squareX(int64_t f) { return (20 + 60 * double(f) / 25 + 16) / 320 - 0.5; }

testing::Project project() {
  engine::Source noPlate = SourceOf("noplate", media().square, 320, 180, 100);
  noPlate.media[0].key = "proxy";
  return testing::Project({SourceOf("sq", media().square, 320, 180, 100),
                           SourceOf("broken", media().broken, 320, 180, 100), noPlate});
}

TEST(SubjectRead, FollowsAMovingRedSquare) {
  auto p = project();
  for (const char* colour : {"#ff0000", "", "red"}) {
    SCOPED_TRACE(colour);
    auto points = SubjectRead(p.Srv(), "sq", 25, 75, colour, 25);
    ASSERT_TRUE(points) << points.error().message();
    ASSERT_EQ(points->size(), 16u);  // 2 s at 8 a second
    for (size_t i = 0; i < points->size(); ++i) {
      const render::SubjPoint& pt = (*points)[i];
      EXPECT_EQ(pt.In, 25 + int64_t(std::round(double(i) * 3.125)));
      EXPECT_EQ(pt.Seen, 1);
      // The ends of a smoothed path lean towards its inside. What moves is
      // the square's front or back edge, where it differs from the picture
      // it covered or uncovered: within half its width of its centre.
      const double slack = !*colour ? 0.065 : i < 3 || i > 12 ? 0.06 : 0.02;
      EXPECT_NEAR(pt.X, squareX(pt.In), slack) << i;
      EXPECT_NEAR(pt.Y, 0, 0.02) << i;
      if (*colour) {
        EXPECT_NEAR(pt.W, 0.1, 0.015);
        EXPECT_NEAR(pt.H, 32.0 / 180, 0.015);
      }
    }
    EXPECT_GT(points->back().X - points->front().X, 0.15);
  }
}

TEST(SubjectRead, EqualEndsReadToTheEnd) {
  auto p = project();
  auto points = SubjectRead(p.Srv(), "sq", 50, 50, "#ff0000", 25);
  ASSERT_TRUE(points) << points.error().message();
  EXPECT_EQ(points->size(), 16u);  // from 2 s to the end at 4 s
  EXPECT_EQ(points->front().In, 50);
}

TEST(SubjectRead, Failures) {
  auto p = project();
  struct Case {
    const char* id;
    int64_t from;
    std::string want;
  } cases[] = {
      {"gone", 0, "no shot gone"},
      {"noplate", 0, "noplate has no plate"},
      {"broken", 0, "broken could not be read: exit status"},
      {"sq", 500, "sq has no frames there"},
  };
  for (const Case& c : cases) {
    auto got = SubjectRead(p.Srv(), c.id, c.from, c.from + 25, "", 25);
    ASSERT_FALSE(got) << c.id;
    EXPECT_TRUE(got.error().message().starts_with(c.want)) << got.error().message();
  }
}

TEST(HueMatch, HueSaturationAndBrightness) {
  struct Case {
    uint8_t r, g, b;
    float hue;
    bool want;
  } cases[] = {
      {32, 16, 4, 0, true},                                 // no channel above 50, but together 52
      {30, 16, 4, 0, false},                                // together 30
      {200, 100, 100, 0, true}, {200, 140, 140, 0, false},  // saturation 0.3
      {255, 0, 0, 0.95f, true},                             // hues meet round the circle
      {0, 255, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HueMatch(c.r, c.g, c.b, c.hue), c.want)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

}  // namespace
}  // namespace tulvo::finish
