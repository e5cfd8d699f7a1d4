/*
 * Records three passes in a fixed order: the picture is placed over the whole frame, blurred, then
 * darkened, each working on what the one before left in lay.
 */
#include "gpu/src/engine/fill.h"

#include <array>

#include "gpu/src/engine/placement.h"

namespace tulvo::gpu {

void FillPass(RenderEngine& engine, Recording& rec, const Place& main, const Fill& fill,
              const Bind& pic, const GpuBuffer& lay, const GradeBuffers& graded) {
  const std::uint32_t W = main.size[0], H = main.size[1];
  // The whole uncropped picture, square-cornered, untiled and unmasked.
  Place pl = main;
  pl.rect = {0, 0, W, H};
  pl.crop = {0, 0, 1, 1};
  pl.tile = 0;
  pl.masked = 0;
  pl.round = 0;
  pl.maskall = 0;
  const std::array<Xf, 1> xs = {XfOf(fill.xs)};
  engine.place_pass(rec, pl, xs, pic, lay, *graded.curve, *graded.lut, *graded.mask, false);
  engine.box_blur(rec, W, H, lay, fill.boxes);
  // Recorded even when fill.boxes is empty, so an unblurred fill is darkened too.
  engine.fx_pass(rec, W, H, lay, nullptr, Fx{.w = W, .h = H, .kind = 30});
}

}  // namespace tulvo::gpu
