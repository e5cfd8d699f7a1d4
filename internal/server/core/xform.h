// A layer's placement in the frame: its size, centre and turn, and for a
// tilted or pinned layer the projective mapping of its picture.
#pragma once

#include <array>
#include <optional>

namespace tulvo::core {

// 3 × 3, row by row.
using Mat3 = std::array<double, 9>;

struct Xform {
  double W = 0, H = 0;      // the placed picture's size in frame pixels
  double Cx = 0, Cy = 0;    // its centre in frame pixels
  double Rot = 0;           // degrees, clockwise on the frame
  std::optional<Mat3> Fwd;  // layer (u, v) in 0..1 to frame pixels; none when flat
  std::optional<Mat3> Inv;  // frame pixels to layer (u, v)

  // The frame point of layer point (u, v): through Fwd when set, else scaled
  // by W and H and turned by Rot about the centre.
  std::array<double, 2> ToFrame(double u, double v) const;
};

}  // namespace tulvo::core
