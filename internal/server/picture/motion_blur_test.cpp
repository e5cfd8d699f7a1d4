#include "internal/server/picture/motion_blur.h"

#include <gtest/gtest.h>

#include <functional>

#include "internal/engine/eval/transform.h"
#include "internal/engine/model/clips.h"

namespace tulvo::picture {
namespace {

constexpr double W = 64, H = 36, fps = 25;

// A clip that moves right by px frame pixels each frame, with a
// "motion_blur" effect of a one-frame shutter unless told otherwise.
engine::Clip movingBy(double px, double shutter = 1) {
  engine::Clip c;
  c.id = "c";
  c.len = 100;
  c.anim["x"] = {{0, 0, ""}, {100, 100 * px / W, ""}};
  if (shutter >= 0) {
    engine::Effect e;
    e.kind = "motion_blur";
    e.amount = shutter;
    c.fx.push_back(e);
  }
  return c;
}

std::vector<Xform> samplesOf(const engine::Clip& c, double o) {
  const Xform here = XfOf(engine::TransformAt(c, o, fps), W, H, W, H);
  return blurSamples(c, o, fps, W, H, W, H, here);
}

TEST(BlurSamples, GrowWithTheMovementUpToTheirCap) {
  engine::Clip still = movingBy(0);
  still.anim["x"] = {{0, 0.25, ""}};
  engine::Clip tilted = movingBy(200);
  engine::Layer ly = engine::LayerOf(tilted);
  ly.rot_x = 20;
  tilted.layer = ly;
  struct Case {
    const char* name;
    engine::Clip clip;
    size_t n;
  };
  const std::vector<Case> cases = {
      {"no motion blur effect", movingBy(200, -1), 1},
      {"a shutter of 0", movingBy(200, 0), 1},
      {"one key a property: not moving", still, 1},
      {"a tiny move", movingBy(3), 1},
      {"10 px", movingBy(10), 3},
      {"200 px", movingBy(200), 32},
      {"200 px with a homography", tilted, 8},
  };
  for (const Case& k : cases) EXPECT_EQ(samplesOf(k.clip, 50).size(), k.n) << k.name;
}

TEST(BlurSamples, SpanTheShutterAroundTheFrameKeptInsideTheClip) {
  // Half a shutter each side of the frame...
  std::vector<Xform> xs = samplesOf(movingBy(10, 2), 50);
  ASSERT_EQ(xs.size(), 5u);
  const double start = W / 2 + 49 * 10;
  EXPECT_NEAR(xs.front().Cx, start, 1e-9);
  EXPECT_NEAR(xs[1].Cx, start + 5, 1e-9);
  EXPECT_NEAR(xs.back().Cx, start + 20, 1e-9);
  // ...but never before the clip's first frame or past its end.
  EXPECT_NEAR(samplesOf(movingBy(10, 2), 0).front().Cx, W / 2, 1e-9);
  EXPECT_NEAR(samplesOf(movingBy(10, 2), 99.5).back().Cx, W / 2 + 100 * 10, 1e-9);
}

}  // namespace
}  // namespace tulvo::picture
