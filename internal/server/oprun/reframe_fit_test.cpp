#include "internal/server/oprun/reframe_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tulvo::oprun {
namespace {

// Points 8 a second at 24 frames a second (3 frames apart) from source
// frame first, x going from x0 to x1.
std::vector<render::SubjPoint> path(int64_t first, int count, double x0, double x1) {
  std::vector<render::SubjPoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back(
        {.In = first + 3 * i, .X = x0 + (x1 - x0) * i / (count - 1), .Y = 0.1, .Seen = 1});
  return points;
}

std::vector<int64_t> framesOf(const std::vector<engine::Key>& keys) {
  std::vector<int64_t> f;
  for (const engine::Key& k : keys) f.push_back(k.f);
  return f;
}

TEST(FollowPath, KeysEveryHalfWindowAndAtTheLastFrame) {
  // A 16:9 picture in a 9:16 frame: 3.1605 frames wide, no room up or down.
  const double pw1 = 256.0 / 81, ph1 = 1;
  struct Case {
    const char* what;
    int64_t clipIn, clipLen, first;
    double window, x0, x1;
    std::vector<int64_t> frames;  // none: no keys
  } cases[] = {
      {"default: half 4", 0, 48, 0, 1.0, -0.2, 0.2, {0, 12, 24, 36, 47}},
      {"slow: half 8", 0, 48, 0, 2.0, -0.2, 0.2, {0, 24, 47}},
      {"fast: half 2", 0, 48, 0, 0.4, -0.2, 0.2, {0, 6, 12, 18, 24, 30, 36, 42, 47}},
      {"points past the clip's end", 0, 20, 0, 1.0, -0.2, 0.2, {0, 12, 19}},
      {"a first point before the clip's in", 100, 48, 97, 1.0, -0.2, 0.2, {0, 9, 21, 33, 47}},
      {"a key on the last frame is not added twice", 0, 37, 0, 1.0, -0.2, 0.2, {0, 12, 24, 36}},
      {"a subject that stays put", 0, 48, 0, 0.4, 0.0, 0.003, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [xs, ys] =
        FollowPath(path(c.first, 16, c.x0, c.x1), c.clipIn, c.clipLen, c.window, pw1, ph1);
    EXPECT_EQ(framesOf(xs), c.frames);
    EXPECT_EQ(framesOf(ys), c.frames);
    for (const engine::Key& k : ys) EXPECT_EQ(k.v, 0) << "no room to move up or down";
    for (const engine::Key& k : xs) EXPECT_TRUE(k.ease.empty());
  }

  // The first place is the mean of the first five points, moved against the
  // subject and rounded to 4 decimals; the path runs the other way to it.
  auto [xs, ys] = FollowPath(path(0, 16, -0.2, 0.2), 0, 48, 1.0, pw1, ph1);
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(xs.front().v, 0.4635);
  EXPECT_LT(xs.back().v, 0);
}

TEST(FollowPath, PlacesStayInsideThePicture) {
  auto [xs, ys] = FollowPath(path(0, 16, 0.3, 0.5), 0, 48, 0.4, 256.0 / 81, 1.2);
  ASSERT_FALSE(xs.empty());
  for (const engine::Key& k : xs) EXPECT_GE(k.v, -1.0802) << k.f;
  EXPECT_EQ(xs.back().v, -1.0802);
  for (const engine::Key& k : ys) EXPECT_EQ(k.v, -0.1) << "clamped to the 0.1 each way there is";
}

TEST(DetailOf, WeighsThePictureByItsEdges) {
  std::string flat(160 * 90, char(128));
  EXPECT_FALSE(detailOf(flat));
  EXPECT_FALSE(detailOf(std::string(100, char(0)))) << "too short for a frame";

  std::string edge(160 * 90, char(0));
  for (int y = 0; y < 90; ++y)
    for (int x = 120; x < 160; ++x) edge[size_t(y) * 160 + x] = char(255);
  auto at = detailOf(edge);
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->cx, 119.5 / 159 - 0.5, 1e-9);
  EXPECT_NEAR(at->cy, 0, 1e-9);
}

}  // namespace
}  // namespace tulvo::oprun
