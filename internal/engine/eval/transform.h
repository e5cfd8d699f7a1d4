// Where a clip's picture lands in the frame: its placement at a frame, the
// four corners of the picture in frame pixels, the projective mapping
// between the picture's unit square and the frame, and camera shake.
#pragma once

#include <array>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"

namespace tulvo::engine {

// Four frame points in the order top left, top right, bottom right, bottom
// left: the images of (0, 0), (1, 0), (1, 1) and (0, 1) of the picture.
using Quad = std::array<Point, 4>;

// A 3×3 matrix, row by row.
using Mat3 = std::array<double, 9>;

// The clip's keyed placement at clip frame f, shaken by its first "shake"
// effect; fps turns frames into the seconds the shake runs on.
Transform TransformAt(const Clip& c, double f, double fps);

// No corner pin and no 3D turn: a plain scale-and-rotate placement is enough.
bool Flat(const Transform& t);

// The picture's corners in pixels of a W × H frame, for a picture of fw × fh
// pixels at scale 1. A pin places the corners directly; otherwise the
// picture is scaled, turned, swung and tilted, then seen from Persp times the
// frame's longer side away.
Quad Corners(const Transform& t, double fw, double fh, double W, double H);

// The matrix taking (u, v, 1) of the unit square to (x, y, w), whose frame
// point is (x / w, y / w). A degenerate quad gives finite numbers.
Mat3 Homography(const Quad& corners);

// The inverse; a singular matrix gives a large but finite one, and one of
// rank 1 or less (a picture shrunk to a point) gives all zeros.
Mat3 Inverse3(const Mat3& m);

struct Shaken {
  double x = 0;
  double y = 0;
  double rot = 0;
};

// Camera shake at t seconds, each part within -1 to 1; speed 0 or less is 12.
// The same t always shakes the same, so renders repeat exactly.
Shaken Shake(double t, double speed);

}  // namespace tulvo::engine
