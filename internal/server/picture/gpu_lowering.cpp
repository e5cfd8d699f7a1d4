/*
 * Copies the compositor's layer, grade and qualifier values into the GPU client's plain records,
 * narrowing them to float and uint32_t. ToGPU fills one layer and calls gradeOf for its grade,
 * which gets an allocation of its own; KeyOf stands apart and converts a qualifier.
 */
#include "internal/server/picture/gpu_lowering.h"

#include "internal/engine/eval/grade.h"

namespace tulvo::picture {

gpu::Layer ToGPU(const text::Pic& pic, std::span<const Xform> xs, const GradeProg* grade, bool tile,
                 std::optional<std::vector<float>> mask, double radius, double opacity,
                 const Window& crop, uint32_t mode, int W, int H) {
  gpu::Layer g;
  g.Floats = pic.P;
  g.PW = uint32_t(pic.W);
  g.PH = uint32_t(pic.H);
  g.Crop = {crop.c0, crop.c1, crop.c2, crop.c3};
  g.Round = radius;
  g.Tile = tile;
  g.Mask = std::move(mask);
  g.Mode = mode;
  g.Alpha = float(opacity);
  g.Grade = gradeOf(grade);
  const Box b = reach(xs, W, H, tile);
  // An empty box leaves Rect at its default, so its corners are never cast to unsigned.
  if (!b.Empty()) g.Rect = {uint32_t(b.x0), uint32_t(b.y0), uint32_t(b.x1), uint32_t(b.y1)};
  for (const Xform& x : xs)
    g.Xs.push_back(
        gpu::Xform{.W = x.W, .H = x.H, .CX = x.Cx, .CY = x.Cy, .Rot = x.Rot, .Inv = x.Inv});
  return g;
}

std::shared_ptr<const gpu::Grade> gradeOf(const GradeProg* prog) {
  if (!prog) return nullptr;
  auto g = std::make_shared<gpu::Grade>();
  g->M = prog->M;
  g->Wheels = prog->Wheels;
  g->Mix = prog->Mix;
  for (int k = 0; k < 3; ++k) {
    // The grade keeps gain as an offset from 1.
    g->Gain[size_t(k)] = prog->G.gain[size_t(k)] + 1;
    g->Lift[size_t(k)] = prog->G.lift[size_t(k)];
    g->Gamma[size_t(k)] = prog->G.gamma[size_t(k)];
  }
  // One flat run of 3 × 1025 samples, red, then green, then blue. Without curves the vector stays
  // empty.
  if (prog->Curve) g->Curve.assign(prog->Curve->begin(), prog->Curve->end());
  if (prog->Lut) {
    g->LUT = prog->Lut->Data;
    g->LUTN = uint32_t(prog->Lut->N);
  }
  return g;
}

gpu::Qualifier KeyOf(const engine::Qualifier& q) {
  const engine::HueSpan span = engine::HueRange(q);
  // A softness of 0 or less becomes 0.02, so the GPU record never carries a zero or negative one.
  return gpu::Qualifier{.hue = float(span.centre),
                        .hue_width = float(span.width),
                        .sat_lo = float(q.sat_lo),
                        .sat_hi = float(q.sat_hi),
                        .luma_lo = float(q.luma_lo),
                        .luma_hi = float(q.luma_hi),
                        .soft = q.soft > 0 ? float(q.soft) : 0.02f};
}

}  // namespace tulvo::picture
