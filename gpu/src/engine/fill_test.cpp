// A layer's blurred, darkened fill behind its picture.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"

namespace tulvo::gpu {
namespace {

using testing::expectNear;
using testing::premultiplied;
using testing::SharedFile;
using testing::testEngine;

constexpr std::uint64_t out = 4096, maskAt = 2048;

// A 4 × 1 picture: red, then three transparent pixels.
const std::vector<float> redFirst = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The picture pixel for pixel on the 4 × 1 frame.
const wireXf onGrid{.w = 4, .h = 1, .cx = 2, .cy = 0.5};

std::vector<float> drawFilled(SharedFile& shm, std::vector<wireXf> xs,
                              std::vector<std::int32_t> boxes, bool masked) {
  wireLayer layer{.pic = {.off = 0, .w = 4, .h = 1, .fmt = "f32"},
                  // Only the first pixel: over a fill the whole frame is drawn.
                  .rect = {0, 0, 1, 1},
                  .crop = {0, 0, 1, 1},
                  .xs = std::move(xs),
                  .af = 1,
                  .fill = Fill{.xs = onGrid, .boxes = std::move(boxes)}};
  if (masked) layer.mask = maskAt;
  wire rq{.shm = shm.path(), .w = 4, .h = 1, .cover = true, .out = out, .layers = {layer}};
  EXPECT_TRUE(testEngine().frame(rq));
  return premultiplied(shm, out, 4);
}

TEST(Fill, BlurredAndDarkenedBehindThePicture) {
  SharedFile shm(8192);
  shm.put(0, redFirst);
  shm.put(maskAt, std::vector<float>{1, 0.5f, 1, 1});
  const float third = 1.0f / 3;
  struct Case {
    const char* name;
    std::vector<wireXf> xs;
    std::vector<std::int32_t> boxes;
    bool masked;
    std::vector<float> want;
  } cases[] = {
      // The fill by 1: a third of the red over pixels 0 and 1, times 0.8.
      {"picture over its fill",
       {onGrid},
       {1},
       false,
       {1, 0, 0, 1, 0.8f * third, 0, 0, third, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the mask over the fill too",
       {onGrid},
       {1},
       true,
       {1, 0, 0, 1, 0.4f * third, 0, 0, 0.5f * third, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no picture placed: the fill alone, unmasked",
       {},
       {1},
       true,
       // The edge repeats outward: two thirds at pixel 0.
       {1.6f * third, 0, 0, 2 * third, 0.8f * third, 0, 0, third, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The picture one pixel to the right leaves the darkened fill at 0.
      {"no radii: placed and darkened only",
       {wireXf{.w = 4, .h = 1, .cx = 3, .cy = 0.5}},
       {},
       false,
       {0.8f, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(drawFilled(shm, c.xs, c.boxes, c.masked), c.want);
  }
}

}  // namespace
}  // namespace tulvo::gpu
