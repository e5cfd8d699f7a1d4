// Grade and mask evaluation: the primary grade as a colour matrix, the
// colour wheels, curves, a qualifier's hue range, a node's strength, the
// grade and crop of a clip at a frame, and a mask's outline. Colours are
// code values, nominally 0 to 1; mask points are in the picture's 0 to 1.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"

namespace tulvo::engine {

// Maps (r, g, b) to r' = M[0][0] r + M[0][1] g + M[0][2] b + M[0][3], and
// likewise for g' and b'.
using ColorMatrix = std::array<std::array<double, 4>, 3>;

// The primaries (exposure, temperature and tint, hue, saturation, contrast,
// applied in that order); the identity for none. Wheels, curves and the LUT
// come after it.
ColorMatrix Matrix(const Grade* g);

// Any of the nine lift, gamma and gain numbers is not 0.
bool HasWheels(const Grade& g);

// Lift, gain and gamma of channel ch (0 r, 1 g, 2 b) applied to v.
double Wheels(const Grade& g, int ch, double v);

// A monotone cubic through [in, out] points sorted by in: between two points
// it never leaves their outs. No points is the identity, one point a shift.
double CurveAt(const std::vector<Point>& points, double x);

struct HueSpan {
  double centre = 0;  // in [0, 1), a fraction of a turn
  double width = 0;   // 0 to 1: hues within width / 2 of the centre are kept
};
HueSpan HueRange(const Qualifier& q);

// mix when it lies in (0, 1], else 1.
double Strength(const Secondary& s);

// The clip's grade with its keyed primaries at clip frame f; none when
// nothing is left to grade.
std::optional<Grade> GradeAt(const Clip& c, double f);

// The kept rectangle of the picture at clip frame f, as parts of it.
struct Crop {
  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
};
Crop CropAt(const Clip& c, double f);

// The keyed value "mask<i>.<name>" at clip frame f, base without keys.
double MaskValue(const Clip& c, int i, std::string_view name, double f, double base);

// Gives a mask's value by name, with the mask's own field as base.
using ValueReader = std::function<double(std::string_view name, double base)>;

// The mask's outline in picture coordinates; ar is the picture's width over
// its height, so a turned ellipse keeps its shape. An ellipse has 64 points.
std::vector<Point> MaskPoly(const Mask& m, const ValueReader& read, double ar);

}  // namespace tulvo::engine
