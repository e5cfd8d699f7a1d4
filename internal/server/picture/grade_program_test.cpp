/*
 * Checks GradeProg::Apply against a table of colours worked out by hand, then with a NaN. The
 * builders switch on just the steps a case needs, and their curves and LUT are simple enough that
 * each expected value follows from a line of arithmetic.
 */
#include "internal/server/picture/grade_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tulvo::picture {
namespace {

// Each curve its own ramp: red i / 1024, green the square of that, blue
// 1 − i / 1024, so a read of sample i shows which one was taken.
std::shared_ptr<const CurveSamples> rampCurves() {
  auto s = std::make_shared<CurveSamples>();
  for (int i = 0; i < kCurveSamples; ++i) {
    // Dividing by 1024, a power of two, makes each t exact in float.
    const float t = float(i) / (kCurveSamples - 1);
    (*s)[i] = t;
    (*s)[kCurveSamples + i] = t * t;
    (*s)[2 * kCurveSamples + i] = 1 - t;
  }
  return s;
}

// Every lattice point gives (0.2, 0.4, 0.6).
CubeRef flatLut() {
  auto c = std::make_shared<Cube>();
  c->N = 2;
  // N = 2 means 2 × 2 × 2 points of three floats. As all are equal, neither their order nor the
  // interpolation can change the result.
  for (int i = 0; i < 8; ++i) c->Data.insert(c->Data.end(), {0.2f, 0.4f, 0.6f});
  return c;
}

struct GradeCase {
  std::string name;
  GradeProg prog;
  std::array<float, 3> in, want;
};

GradeProg withWheels(engine::Triple lift, engine::Triple gamma, engine::Triple gain) {
  GradeProg p;
  p.Wheels = true;
  p.G.lift = lift;
  p.G.gamma = gamma;
  p.G.gain = gain;
  return p;
}

// With mix 2 and red 1 the result is 1 + (0.2 − 1) × 2 = −0.6, as nothing clamps after the LUT.
GradeProg withLut(float mix, std::shared_ptr<const CurveSamples> curve = nullptr) {
  GradeProg p;
  p.Lut = flatLut();
  p.Mix = mix;
  p.Curve = std::move(curve);
  return p;
}

std::vector<GradeCase> gradeCases() {
  GradeProg offset;
  // For (0.8, 0.3, 0.5) red is 0.4 + 0.1 = 0.5, green 0.3 + 0.5 = 0.8, and blue 0.4 − 0.5 = −0.1,
  // which clamps to 0.
  offset.M = {{{0.5, 0, 0, 0.1}, {0, 1, 1, 0}, {0.25, 0.25, 0.25, -0.5}}};
  GradeProg curves;
  curves.Curve = rampCurves();
  const float s512 = 512.0f / 1024;
  return {
      {"identity clamps into 0..1", GradeProg{}, {1.5f, -0.2f, 0.5f}, {1, 0, 0.5f}},
      {"matrix rows with offsets", offset, {0.8f, 0.3f, 0.5f}, {0.5f, 0.8f, 0}},
      {"zero wheels pass values on",
       withWheels({}, {}, {}),
       {0.3f, 0.6f, 0.9f},
       {0.3f, 0.6f, 0.9f}},
      {"gamma -2 is the power 20",
       withWheels({}, {-2, 0, 0}, {}),
       {0.9f, 0.5f, 0.5f},
       {float(std::pow(0.9, 20)), 0.5f, 0.5f}},
      {"lift and gain then clamped",
       withWheels({0.5, 0, 0}, {}, {0, 1, 0}),
       {0.5f, 0.75f, 0.2f},
       {0.75f, 1, 0.2f}},
      {"curves at 1 and 0.5 read samples 1024 and 512",
       curves,
       {1, 0.5f, 0.5f},
       {1, s512 * s512, 1 - s512}},
      {"curves between samples interpolate",
       curves,
       {0.25f + 0.5f / 1024, 0, 0},
       {0.25f + 0.5f / 1024, 0, 1}},
      {"mix 0 keeps the curve's values", withLut(0, rampCurves()), {0.5f, 1, 0}, {0.5f, 1, 1}},
      {"mix 1 is the LUT's sample", withLut(1), {0.9f, 0.1f, 0.5f}, {0.2f, 0.4f, 0.6f}},
      {"mix 0.5 halves the way", withLut(0.5f), {1, 0, 0.6f}, {0.6f, 0.2f, 0.6f}},
      {"mix beyond 1 is not clamped", withLut(2), {1, 0, 0}, {-0.6f, 0.8f, 1.2f}},
  };
}

TEST(GradeProg, AppliesMatrixWheelsCurvesAndLutInOrder) {
  for (const GradeCase& c : gradeCases()) {
    const auto got = c.prog.Apply(c.in[0], c.in[1], c.in[2]);
    // The tolerance covers float rounding in the interpolation and the LUT mix.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], c.want[ch], 1e-6) << c.name << " ch " << ch;
  }
}

TEST(GradeProg, ANaNComesOutAsANumber) {
  GradeProg p;
  p.Curve = rampCurves();
  p.Lut = flatLut();
  p.Mix = 0.5f;
  // Zero times NaN is still NaN, so the identity matrix spreads red's NaN to all three channels
  // before the clamp turns them into 0.
  const auto got = p.Apply(NAN, 0.5f, 0.5f);
  for (float v : got) EXPECT_FALSE(std::isnan(v));
}

}  // namespace
}  // namespace tulvo::picture
