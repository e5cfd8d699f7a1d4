/*
 * Runs the steps after the matrix on one colour: wheels in double, then curves and LUT in float.
 */
#include "internal/server/picture/grade_program.h"

#include <algorithm>

namespace tulvo::picture {

std::array<float, 3> GradeProg::after(double in[3]) const {
  if (Wheels)
    for (int k = 0; k < 3; ++k) in[k] = Clamp01(engine::Wheels(G, k, in[k]));
  std::array<float, 3> v{float(in[0]), float(in[1]), float(in[2])};
  if (Curve) {
    const CurveSamples& s = *Curve;
    for (int k = 0; k < 3; ++k) {
      const float* curve = s.data() + k * kCurveSamples;
      // Clamping keeps i within 0..1024; 0.5 gives x = 512.
      const float x = Clamp01(v[k]) * float(kCurveSamples - 1);
      const int i = int(x);
      // Sample 1024 has no successor: curve[1025] would be the next channel's first sample.
      v[k] = i < kCurveSamples - 1 ? curve[i] + (x - float(i)) * (curve[i + 1] - curve[i])
                                   : curve[kCurveSamples - 1];
    }
  }
  if (Lut) {
    const auto l = Lut->at(v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k) v[k] = v[k] + (l[k] - v[k]) * Mix;
  }
  return v;
}

}  // namespace tulvo::picture
