/*
 * Checks pushFor for its limits on zoom and position, and Framed for when it leaves that plain
 * push, on a screen of two panels with a narrow gap.
 */
#include "internal/render/framing.h"

#include <gtest/gtest.h>

namespace tulvo::render {
namespace {

constexpr double kWide = 16.0 / 9;

TEST(PushFor, FillsTheFrameWithinTheZoomAndKeepsThePictureOverTheFrame) {
  EXPECT_EQ(pushFor(1920, 1080, {0.45, 0.45, 0.1, 0.1}, kWide, 0.6), (PushIn{2.5, 0, 0}))
      << "a zoom of 6 is held at 2.5";
  const PushIn wide = pushFor(1920, 1080, {0.0, 0.2, 0.5, 0.1}, kWide, 0.6);
  EXPECT_EQ(wide.scale, 1.2);
  EXPECT_EQ(wide.pos_x, 0.1) << "the reach at 1.2 is 0.1 either way";
  EXPECT_EQ(pushFor(1920, 1080, {0.9, 0.2, 0.5, 0.1}, kWide, 0.6).pos_x, -0.1);
  EXPECT_EQ(pushFor(1920, 1080, {0.3, 0.3, 0, 0}, kWide, 0.6).scale, 2.5) << "no size: the most";
}

TEST(Framed, MovesTheFramesSidesIntoTheGapsWhenThatCostsLittle) {
  const std::vector<RecBox> halves{{0, 0, 0.496, 1}, {0.504, 0, 0.496, 1}};
  const RecBox box{0.3, 0.45, 0.1, 0.1};
  const PushIn plain = pushFor(1920, 1080, box, kWide, 0.6);
  EXPECT_EQ(Framed({}, 1920, 1080, box, kWide, 0.6, 1.2), plain) << "no panels";
  EXPECT_EQ(Framed(halves, 1920, 1080, box, 4.0 / 3, 0.6, 0.25), pushFor(1920, 1080, box, 4.0 / 3, 0.6))
      << "a frame of another shape than the picture";
  // The plain window spans x 0.15 to 0.55 and costs about 0.12 for cutting the right panel; zoom 2
  // avoids the cut but costs ln 1.25 × 1.2, about 0.27.
  EXPECT_EQ(Framed(halves, 1920, 1080, box, kWide, 0.6, 1.2), plain)
      << "holding to the zoom costs more than the cut panel";
  // At this stick zoom 2 costs only about 0.06 and wins.
  EXPECT_EQ(Framed(halves, 1920, 1080, box, kWide, 0.6, 0.25), (PushIn{2, 0.5, 0}))
      << "the left half whole, its right side in the gap";
}

}  // namespace
}  // namespace tulvo::render
