// A grade made ready for pixels: the primary correction as a matrix, then
// optional colour wheels, curves and a LUT with its mix.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "internal/engine/eval/grade.h"
#include "internal/engine/model/look.h"
#include "internal/server/picture/lut_file.h"

namespace tulvo::picture {

// Samples a curve takes: red, green and blue, each at i / 1024 for i in
// 0..1024.
inline constexpr int kCurveSamples = 1025;
using CurveSamples = std::array<float, 3 * kCurveSamples>;

// Built once for a layer or node and shared read-only by every worker of
// the frame.
struct GradeProg {
  engine::ColorMatrix M{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  bool Wheels = false;  // apply G's lift, gamma and gain
  engine::Grade G;
  std::shared_ptr<const CurveSamples> Curve;  // none without curves
  CubeRef Lut;                                // none without a LUT
  float Mix = 0;                              // how much of the LUT's result is taken

  // The graded colour: matrix (clamped to 0..1), wheels (clamped), curves,
  // then the LUT mixed in, each step only when the record has it. Inline,
  // as a layer is graded a pixel at a time and most grades are the matrix.
  std::array<float, 3> Apply(float r, float g, float b) const {
    double in[3];
    for (int k = 0; k < 3; ++k) in[k] = Clamp01(M[k][0] * r + M[k][1] * g + M[k][2] * b + M[k][3]);
    if (!Wheels && !Curve && !Lut) return {float(in[0]), float(in[1]), float(in[2])};
    return after(in);
  }

  // NaN goes to 0 with the values below the range.
  template <class T>
  static T Clamp01(T v) {
    return v > 0 ? (v < 1 ? v : 1) : 0;
  }

 private:
  // The steps after the matrix, on its clamped colour.
  std::array<float, 3> after(double in[3]) const;
};

}  // namespace tulvo::picture
