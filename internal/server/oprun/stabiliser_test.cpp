/*
 * Checks the stabiliser twice over: the smoothing alone on poses made up by hand, then the whole
 * reading on clips rendered from a still picture. The shake of the rendered clip is written both
 * as filter expressions and as C++ functions, so the test knows the true motion at each frame and
 * can measure how much of it the corrections leave. The two forms must be changed together, or the
 * measure compares against a motion the clip does not have.
 */
#include "internal/server/oprun/stabiliser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "internal/server/oprun/track_footage_test.h"

namespace tulvo::oprun {
namespace {

using testing::Footage;

constexpr int W = 640, H = 360;

TEST(SmoothedCorrections, LockPanAndStillShots) {
  std::vector<CameraPose> pan, still(9);
  // Each pose grows by the same step, so the expected values follow directly from the frame
  // number.
  for (int i = 0; i < 9; ++i) pan.push_back({4.0 * i, -2.0 * i, 0.01 * i, 0.002 * i});

  // Smooth 0 locks the camera on the first frame: every move is undone.
  const auto locked = smoothedCorrections(pan, 100, 25, 0, W, H);
  ASSERT_EQ(locked.size(), 9u);
  // The first frame is its own target: its differences are exactly 0 and exp(0) is exactly 1, so
  // plain equality holds.
  EXPECT_EQ(locked[0], (engine::PathPoint{.in = 100, .s = 1, .conf = 1}));
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(locked[i].in, 100 + int64_t(i));
    // Corrections are shares of the frame, so multiplying by W gives pixels again: frame 3 has
    // moved 12 pixels and is sent back by 12.
    EXPECT_NEAR(locked[i].x * W, -pan[i].x, 1e-9);
    EXPECT_NEAR(locked[i].y * H, -pan[i].y, 1e-9);
    EXPECT_NEAR(locked[i].rot, -pan[i].r * 180 / std::numbers::pi, 1e-9);
    EXPECT_NEAR(locked[i].s, std::exp(-pan[i].logScale), 1e-12);
    EXPECT_EQ(locked[i].conf, 1);
    EXPECT_FALSE(locked[i].corners);
  }

  // A steady pan is its own smooth path away from the ends, where the
  // window is cut short and the first frame moves too.
  const auto smoothed = smoothedCorrections(pan, 0, 4, 1, W, H);
  // At 4 fps over 1 second sigma is 2 and the window would reach 7 frames each way. Around frame 4
  // it is cut to 0..8, the same on both sides, so the mean of a straight line is its middle value.
  EXPECT_NEAR(smoothed[4].x, 0, 1e-12);
  EXPECT_NEAR(smoothed[4].rot, 0, 1e-9);
  // Frame 0 sees only later frames, which lie further along the pan, so its target is ahead of it;
  // frame 8 is the mirror image.
  EXPECT_GT(smoothed[0].x, 0.001);
  EXPECT_LT(smoothed[8].x, -0.001);

  // With all poses equal the average changes nothing, and each point is the neutral one but for
  // its frame number.
  for (const engine::PathPoint& p : smoothedCorrections(still, 0, 25, 1, W, H))
    EXPECT_EQ(p, (engine::PathPoint{.in = p.in, .s = 1, .conf = 1}));
}

struct StabiliseFootage : ::testing::Test {
  Footage f;
};

// The shake: a turn of a radians about the middle and a shift of (tx, ty)
// at frame n, as FFmpeg expressions and as numbers (FFmpeg's perspective
// counts its frames from 1).
constexpr const char* turnExpr = "0.015*sin(2.3*in)";
constexpr const char* txExpr = "(6*sin(2.1*in)+4*sin(3.7*in))";
constexpr const char* tyExpr = "(5*cos(1.7*in))";
double turnAt(int n) { return 0.015 * std::sin(2.3 * (n + 1)); }
double txAt(int n) { return 6 * std::sin(2.1 * (n + 1)) + 4 * std::sin(3.7 * (n + 1)); }
double tyAt(int n) { return 5 * std::cos(1.7 * (n + 1)); }

// Builds the filter that shakes the still: each corner, given as an offset from the middle, is
// turned by the angle and then shifted.
std::string shaken() {
  auto corner = [](const char* dx, const char* dy) {
    const std::string c = std::string("cos(") + turnExpr + ")",
                      s = std::string("sin(") + turnExpr + ")";
    return "x" + std::string() + "='W/2+" + c + "*(" + dx + ")-" + s + "*(" + dy + ")+" + txExpr +
           "':y" + "='H/2+" + s + "*(" + dx + ")+" + c + "*(" + dy + ")+" + tyExpr + "'";
  };
  std::string out = "format=rgb24,perspective=";
  // The order the filter numbers its corners in: top left, top right, bottom left, bottom right.
  const char* dxs[] = {"-W/2", "W/2", "-W/2", "W/2"};
  const char* dys[] = {"-H/2", "-H/2", "H/2", "H/2"};
  for (int k = 0; k < 4; ++k) {
    std::string c = corner(dxs[k], dys[k]);
    // x='…':y='…' as x0='…':y0='…' for corner k.
    c.insert(1, std::to_string(k));
    // The expressions hold no ":y" of their own, so the first one found starts the y option.
    c.insert(c.find(":y") + 2, std::to_string(k));
    out += c + ":";
  }
  // With sense=destination the corners say where the picture's own corners go, so the picture
  // moves by the shake itself and not its inverse. Without eval=frame the expressions would be
  // worked out once and the shake would stand still.
  return out + "sense=destination:eval=frame";
}

TEST_F(StabiliseFootage, RemovesMostOfAKnownShake) {
  const int frames = 50;
  const std::string file = f.Moved("shaken.mkv", f.Still("still.png", "640x360"), shaken(), frames);
  f.Open({Footage::Source("s1", file, W, H, frames)});
  // The empty stop token can never ask for a stop, and 0 to frames - 1 covers the whole clip
  // because both ends count.
  auto path = stabilizeRead(f.Srv(), {}, "s1", 0, frames - 1, 25, 1);
  ASSERT_TRUE(path) << path.error().message();
  ASSERT_EQ(path->size(), size_t(frames));
  // The picture's shift and turn against frame 0, before and after the
  // corrections are applied, and how much of it moves frame to frame.
  double shiftBefore = 0, shiftAfter = 0, turnBefore = 0, turnAfter = 0;
  // Starts at 1, as each frame is compared with the one before.
  for (int n = 1; n < frames; ++n) {
    const engine::PathPoint &p = (*path)[size_t(n)], &q = (*path)[size_t(n - 1)];
    EXPECT_EQ(p.in, n);
    EXPECT_EQ(p.conf, 1);
    const double dx = txAt(n) - txAt(n - 1), dy = tyAt(n) - tyAt(n - 1);
    const double dr = (turnAt(n) - turnAt(n - 1)) * 180 / std::numbers::pi;
    shiftBefore += std::hypot(dx, dy);
    // The change in the correction, back in pixels, is added to the change in the picture. Summing
    // steps and not positions leaves a slow drift, which smoothing is meant to keep, nearly
    // uncounted.
    shiftAfter += std::hypot(dx + (p.x - q.x) * W, dy + (p.y - q.y) * H);
    turnBefore += std::abs(dr);
    turnAfter += std::abs(dr + p.rot - q.rot);
  }
  // At least four fifths of the frame to frame motion has to go.
  EXPECT_LE(shiftAfter, 0.2 * shiftBefore) << shiftAfter << " of " << shiftBefore;
  EXPECT_LE(turnAfter, 0.2 * turnBefore) << turnAfter << " of " << turnBefore;
}

TEST_F(StabiliseFootage, AStillShotNeedsNoCorrection) {
  // The null filter passes frames through unchanged, so the eight frames show the same picture.
  const std::string file = f.Moved("still.mkv", f.Still("still.png", "640x360"), "null", 8);
  f.Open({Footage::Source("s1", file, W, H, 8)});
  auto path = stabilizeRead(f.Srv(), {}, "s1", 0, 7, 25, 1);
  ASSERT_TRUE(path) << path.error().message();
  ASSERT_EQ(path->size(), 8u);
  for (const engine::PathPoint& p : *path) {
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_NEAR(p.rot, 0, 1e-6);
    EXPECT_NEAR(p.s, 1, 1e-6);
  }
}

// The clip has a single frame, so 0 to 5 reads one pose and 40 to 45 reads none. The other two
// ranges are refused on their numbers alone; 0 to 18000 is one frame too many as both ends count.
TEST_F(StabiliseFootage, RefusesRangesWithoutTwoFrames) {
  const std::string one = f.Moved("one.mkv", f.Still("still.png", "640x360"), "null", 1);
  f.Open({Footage::Source("s1", one, W, H, 1)});
  struct Case {
    int64_t from, to;
    std::string error;
  } cases[] = {{3, 3, "to must be after from"},
               {0, 5, "s1 has too few frames there to stabilise"},
               {40, 45, "s1 has no frames there"},
               {0, 18000, "stabilising reads at most 18000 frames: from 0 to 18000 is 18001"}};
  for (const Case& c : cases) {
    auto got = stabilizeRead(f.Srv(), {}, "s1", c.from, c.to, 25, 1);
    ASSERT_FALSE(got) << c.from;
    EXPECT_EQ(got.error().message(), c.error);
  }
  // The range is a good one here, so it is the source lookup that refuses.
  auto missing = stabilizeRead(f.Srv(), {}, "nope", 0, 5, 25, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no shot nope");
}

}  // namespace
}  // namespace tulvo::oprun
