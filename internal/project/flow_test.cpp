/*
 * Checks the motion measure on drawn pictures whose movement is known exactly, so no film is
 * needed. Each frame comes from one smooth pattern by naming the point of it that a pixel shows;
 * moving or scaling those points gives the later frame its motion. The words and the meeting at a
 * cut are checked from tables of plain numbers, without frames.
 */
#include "internal/project/flow.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::project {
namespace {

// A textured grey frame of a smooth pattern seen through where(x, y): the
// point of the pattern that pixel (x, y) shows.
std::string frame(const std::function<std::pair<double, double>(int, int)>& where) {
  std::string out(flowBytes, '\0');
  for (int y = 0; y < flowH; ++y)
    for (int x = 0; x < flowW; ++x) {
      const auto [u, v] = where(x, y);
      const double g = 128 + 50 * std::sin(0.41 * u + 0.17 * v) +
                       40 * std::cos(0.29 * v - 0.13 * u) + 20 * std::sin(0.07 * u * v / 8);
      // The three waves add at most 110 to 128, so g stays within 18 to 238 and the clamp changes
      // nothing here. Values above 127 can turn negative as char, so a reader must go through an
      // unsigned byte.
      out[size_t(y) * flowW + x] = char(std::lround(std::clamp(g, 0.0, 255.0)));
    }
  return out;
}

// Taking sx away moves the content right: with sx 2, pixel 2 shows the point that pixel 0 shows
// unshifted.
std::string shifted(double sx, double sy) {
  return frame([=](int x, int y) { return std::pair{x - sx, y - sy}; });
}

TEST(FlowBetween, ContentMovingRightOrDownReadsAboveZeroInWidthsASecond) {
  const std::string still = shifted(0, 0);
  const FlowStep right = FlowBetween(shifted(2, 0), still, 10);
  EXPECT_FLOAT_EQ(right.DX, 2.0f / 64 * 10);
  EXPECT_FLOAT_EQ(right.DY, 0);
  EXPECT_FALSE(right.Cut);
  EXPECT_LT(right.Rest, 1);

  // Both axes are divided by the width 64, so one row up at 25 steps a second is -1/64 * 25 =
  // -0.39, not a share of the height 36.
  const FlowStep upLeft = FlowBetween(shifted(-3, -1), still, 25);
  EXPECT_FLOAT_EQ(upLeft.DX, -3.0f / 64 * 25);
  EXPECT_FLOAT_EQ(upLeft.DY, -1.0f / 64 * 25);
  EXPECT_FLOAT_EQ(upLeft.Zoom, 0);
  EXPECT_FLOAT_EQ(upLeft.Rot, 0);

  const FlowStep none = FlowBetween(still, still, 10);
  EXPECT_EQ(none.DX, 0);
  EXPECT_EQ(none.Rest, 0);
}

TEST(FlowBetween, GrowingContentIsZoomingInAndShrinkingPullingBack) {
  // Scales about the frame's middle (31.5, 17.5), so that growth brings no shift. With s 1.25 a
  // pixel 10 from the middle shows the point 8 from it, which makes the content larger.
  auto scaled = [](double s) {
    return frame([=](int x, int y) {
      return std::pair{(x - 31.5) / s + 31.5, (y - 17.5) / s + 17.5};
    });
  };
  const FlowStep in = FlowBetween(scaled(1.25), scaled(1), 10);
  EXPECT_GT(in.Zoom, 0.25) << in.Zoom;
  EXPECT_NEAR(in.DX, 0, 0.1);
  const FlowStep back = FlowBetween(scaled(1), scaled(1.25), 10);
  EXPECT_LT(back.Zoom, -0.25) << back.Zoom;
}

TEST(FlowBetween, ADifferentPictureIsACut) {
  std::string inverse = shifted(0, 0);
  for (char& c : inverse) c = char(255 - uint8_t(c));
  const FlowStep st = FlowBetween(inverse, shifted(0, 0), 10);
  EXPECT_GT(st.Rest, flowCutRest);
  EXPECT_TRUE(st.Cut);
}

// A dy of minus zero can flip the sign of a half-turn angle, and both signs must read as left.
// Zoom 0.25 and roll 0.4 still count as steady.
TEST(FlowWords, NamesTheWayInEighthsThenZoomAndRoll) {
  struct {
    double dx, dy, zoom, rot;
    const char* words;
  } cases[] = {
      {0.3, 0, 0, 0, "moving right"},
      {0.2, 0.2, 0, 0, "moving down right"},
      {0, 0.3, 0, 0, "moving down"},
      {-0.3, 0, 0, 0, "moving left"},
      {-0.3, -0.0, 0, 0, "moving left"},
      {0, -0.3, 0, 0, "moving up"},
      {0.2, -0.2, 0, 0, "moving up right"},
      {0.1, 0.05, 0, 0, "steady"},
      {0, 0, 0.25, 0.4, "steady"},
      {0, 0, 0.3, 0, "zooming in"},
      {0, 0, -0.3, -0.5, "pulling back, rolling"},
      {-0.3, -0.3, 0.3, 0.5, "moving up left, zooming in, rolling"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FlowWords(c.dx, c.dy, c.zoom, c.rot), c.words) << c.dx << " " << c.dy;
}

TEST(FlowAcross, SaysHowTheMovementMeetsAtACut) {
  const FlowStep still, right{.DX = 0.5f}, left{.DX = -0.5f}, down{.DY = 0.5f},
      zoom{.Zoom = 0.4f}, flash{.DX = 3, .Rest = 60, .Cut = true};
  // The flash has DX 3, so counting it would make the first side move right. Once it is left out
  // no step remains, and the side must read steady as an empty list does.
  struct {
    std::vector<FlowStep> before, after;
    const char *b, *a, *carries;
  } cases[] = {
      {{still}, {still}, "steady", "steady", "neither shot moves much"},
      {{}, {}, "steady", "steady", "neither shot moves much"},
      {{right}, {right}, "moving right", "moving right", "the same way: the eye carries across"},
      {{right}, {left}, "moving right", "moving left", "the opposite way: it bumps"},
      {{right}, {down}, "moving right", "moving down", "across each other"},
      {{right}, {still}, "moving right", "steady", "one shot moves, the other is steady"},
      {{still}, {zoom}, "steady", "zooming in", "one shot moves, the other is steady"},
      // A flash on one side says nothing of its motion.
      {{flash}, {right}, "steady", "moving right", "one shot moves, the other is steady"},
      {{right, flash}, {right}, "moving right", "moving right",
       "the same way: the eye carries across"},
  };
  for (const auto& c : cases) {
    const FlowMeet m = FlowAcross(c.before, c.after);
    EXPECT_EQ(m.before, c.b) << c.carries;
    EXPECT_EQ(m.after, c.a) << c.carries;
    EXPECT_EQ(m.carries, c.carries);
  }
}

}  // namespace
}  // namespace tulvo::project
