/*
 * Checks the grade, curve, crop and mask functions in two ways. GradeReference runs the fixture's
 * cases and compares them through expectNear. The other tests use small inputs worked out by hand,
 * or properties that must hold over many inputs, such as greys staying grey and a curve staying
 * between its points. The helpers flatten matrices and outlines into plain number lists, so one
 * comparison serves both.
 */
#include "internal/engine/eval/grade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "internal/engine/eval/eval_fixture_test.h"

namespace tulvo::engine {
namespace {

using nlohmann::json;
using testing::clipOf;
using testing::evalCases;
using testing::expectNear;

// Row by row, so the fixture lists the four numbers of r' first, then those of g' and b'.
std::vector<double> numbers(const ColorMatrix& m) {
  std::vector<double> out;
  for (const auto& row : m) out.insert(out.end(), row.begin(), row.end());
  return out;
}

std::vector<double> numbers(const std::vector<Point>& pts) {
  std::vector<double> out;
  for (const Point& p : pts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; a
// record that fails to parse is reported with its JSON and the test goes on.
template <class T>
T recordOf(const json& j) {
  T v;
  EXPECT_TRUE(jsonform::fromValue(j, v).ok()) << j.dump();
  return v;
}

// Reads a mask as if it had no keys: each name gives back the mask's own field.
ValueReader bases() {
  return [](std::string_view, double base) { return base; };
}

TEST(GradeReference, EveryCaseOfTheFixture) {
  for (const json& c : evalCases("matrix")) {
    const json& g = c.at("grade");
    // A null grade reaches Matrix as nullptr, which tests the early return; the default Grade is
    // then left unused.
    const Grade grade = g.is_null() ? Grade{} : recordOf<Grade>(g);
    expectNear(numbers(Matrix(g.is_null() ? nullptr : &grade)), c.at("out"), c);
  }
  for (const json& c : evalCases("wheels"))
    expectNear({Wheels(recordOf<Grade>(c.at("grade")), c.at("ch"), c.at("v"))}, c.at("out"), c);
  for (const json& c : evalCases("curve_at")) {
    const auto points = c.at("points").get<std::vector<Point>>();
    std::vector<double> got;
    for (double x : c.at("x")) got.push_back(CurveAt(points, x));
    expectNear(got, c.at("out"), c);
  }
  for (const json& c : evalCases("hue_range")) {
    const HueSpan h = HueRange(recordOf<Qualifier>(c.at("key")));
    expectNear({h.centre, h.width}, c.at("out"), c);
  }
  for (const json& c : evalCases("grade_at")) {
    const std::optional<Grade> got = GradeAt(clipOf(c.at("clip")), c.at("f"));
    // A null out means that GradeAt must give none. This has to agree before either side is read,
    // so a mismatch ends the test.
    ASSERT_EQ(got.has_value(), !c.at("out").is_null()) << c.dump();
    if (!got) continue;
    // The six primaries are compared with a tolerance, since they may come from interpolated keys.
    // They are then copied into want, so that the exact comparison at the end judges only the
    // remaining fields.
    Grade want = recordOf<Grade>(c.at("out"));
    expectNear({got->exposure, got->contrast, got->saturation, got->temp, got->tint, got->hue},
               json::array(
                   {want.exposure, want.contrast, want.saturation, want.temp, want.tint, want.hue}),
               c);
    // Everything else is copied as it is.
    want.exposure = got->exposure, want.contrast = got->contrast;
    want.saturation = got->saturation, want.temp = got->temp;
    want.tint = got->tint, want.hue = got->hue;
    EXPECT_EQ(*got, want) << c.dump();
  }
  for (const json& c : evalCases("crop_at")) {
    const Crop k = CropAt(clipOf(c.at("clip")), c.at("f"));
    expectNear({k.left, k.top, k.right, k.bottom}, c.at("out"), c);
  }
  for (const json& c : evalCases("mask_poly")) {
    const Clip clip = clipOf(c.at("clip"));
    const int i = c.at("mask");
    const double f = c.at("f");
    // Binds the clip, mask index and frame, so MaskPoly sees keyed values while knowing only names
    // and bases.
    const ValueReader keyed = [&](std::string_view name, double base) {
      return MaskValue(clip, i, name, f, base);
    };
    expectNear(numbers(MaskPoly(clip.masks.at(i), keyed, c.at("ar"))), c.at("out"), c);
  }
}

TEST(Matrix, ExposureContrastSaturationAndTemperature) {
  struct Case {
    const char* name;
    Grade grade;
    ColorMatrix want;
  };
  const double L = 0.2126, M = 0.7152, S = 0.0722;
  // In the first case exposure doubles and contrast multiplies by 1.5, which gives 3. The offset
  // stays at (1 - 1.5) / 2 = -0.25 because contrast comes last; in the other order exposure would
  // double it to -0.5.
  const Case cases[] = {
      {"exposure 1, contrast 0.5",
       {.exposure = 1, .contrast = 0.5},
       {{{3, 0, 0, -0.25}, {0, 3, 0, -0.25}, {0, 0, 3, -0.25}}}},
      {"saturation -1", {.saturation = -1}, {{{L, M, S, 0}, {L, M, S, 0}, {L, M, S, 0}}}},
      {"temp 0.5", {.temp = 0.5}, {{{1.1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.9, 0}}}},
      {"all zero", {}, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}},
  };
  for (const Case& c : cases) {
    const ColorMatrix got = Matrix(&c.grade);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(got[i][j], c.want[i][j], 1e-12) << c.name << " " << i << j;
  }
  // Exact equality is fair here: without a grade the identity is returned before any arithmetic.
  EXPECT_EQ(Matrix(nullptr), (ColorMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}));
}

// Hue and saturation move colours about the grey axis: a grey stays grey,
// whatever the amounts.
TEST(Matrix, HueAndSaturationKeepGreys) {
  for (double hue : {-170.0, -45.0, 10.0, 90.0, 180.0})
    for (double sat : {-1.0, -0.3, 0.0, 0.7}) {
      // Exposure and contrast stay at 0, since either would move a grey of 0.3. With saturation 0
      // that stage is skipped, so the hue turn is also tested alone.
      const Grade g{.saturation = sat, .hue = hue};
      const ColorMatrix m = Matrix(&g);
      for (const auto& row : m)
        EXPECT_NEAR(row[0] * 0.3 + row[1] * 0.3 + row[2] * 0.3 + row[3], 0.3, 1e-12)
            << hue << " " << sat;
    }
}

TEST(Wheels, LiftGammaAndTheGammaFloor) {
  const Grade lift{.lift = {0.1, 0, 0}};
  // 0.1 + 0.9 * 0.5 = 0.55, while channel 1 has no lift and passes 0.5 through.
  EXPECT_DOUBLE_EQ(Wheels(lift, 0, 0.5), 0.55);
  EXPECT_DOUBLE_EQ(Wheels(lift, 1, 0.5), 0.5);
  const Grade gamma{.gamma = {0, 0.5, -1}};
  // The exponent is 1 / 1.5, and 0.25 to the power of 2/3 is about 0.3969.
  EXPECT_NEAR(Wheels(gamma, 1, 0.25), 0.3969, 1e-4);
  // A gamma of -1 would divide by zero; the floor of 0.05 makes the exponent 20.
  EXPECT_DOUBLE_EQ(Wheels(gamma, 2, 0.5), std::pow(0.5, 20));
  // Below black stays at black once a gamma applies.
  const Grade low{.lift = {-0.5, 0, 0}, .gamma = {0.2, 0, 0}};
  EXPECT_EQ(Wheels(low, 0, 0), 0);

  // Exposure belongs to the matrix, so it does not count as a wheel.
  EXPECT_FALSE(HasWheels(Grade{.exposure = 1}));
  EXPECT_TRUE(HasWheels(Grade{.gain = {0, 0, 0.1}}));
}

TEST(CurveAt, ShiftsIdentityBendsAndEnds) {
  struct Case {
    std::vector<Point> points;
    double x, want;
  };
  // With the points 0, 0.8 and 1 the slopes are 1.6 and 0.4, so the middle tangent is 1. At x =
  // 0.25, t is 0.5 and the result is 0.4 + 0.125 * 0.5 * (1.6 - 1) = 0.4375. The last two cases
  // lie outside the points and hold the end values.
  const Case cases[] = {
      {{}, 0.3, 0.3},
      {{{0.2, 0.3}}, 0.5, 0.6},
      {{{0, 0}, {1, 1}}, 0.37, 0.37},
      {{{0, 0}, {0.5, 0.8}, {1, 1}}, 0.25, 0.4375},
      {{{0, 0}, {0.5, 0.8}, {1, 1}}, 0.75, 0.9375},
      {{{0.2, 0.1}, {0.8, 0.9}}, 0.1, 0.1},
      {{{0.2, 0.1}, {0.8, 0.9}}, 0.95, 0.9},
  };
  for (const Case& c : cases) EXPECT_NEAR(CurveAt(c.points, c.x), c.want, 1e-12) << c.x;
  // The level stretch from 0.5 to 0.6 must stay exactly level: its zero slope sets both tangents
  // to 0, so the rising neighbours cannot bend it.
  const std::vector<Point> flat{{0, 0}, {0.5, 0.5}, {0.6, 0.5}, {1, 1}};
  for (int k = 0; k <= 100; ++k) EXPECT_EQ(CurveAt(flat, 0.5 + k * 0.001), 0.5) << k;
}

// Between two points the curve keeps within their outs, and through rising
// points it only rises: sampled as the compositor samples it.
TEST(CurveAt, NeverOvershoots) {
  // A fixed seed gives the same points on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 300; ++round) {
    // From 2 to 8 points.
    const int n = 2 + round % 7;
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({unit(rng), unit(rng)});
    // CurveAt expects its points sorted by in.
    std::sort(pts.begin(), pts.end());
    std::vector<Point> rising = pts;
    std::vector<double> outs;
    for (const Point& p : pts) outs.push_back(p[1]);
    std::sort(outs.begin(), outs.end());
    // Same ins but sorted outs, so this second curve rises from point to point.
    for (int i = 0; i < n; ++i) rising[i][1] = outs[i];

    // Below any out, so the first sample passes.
    double last = -1;
    for (int k = 0; k <= 1024; ++k) {
      const double x = k / 1024.0;
      // Finds the segment as CurveAt does, but stops at the last one, because x may lie beyond the
      // final point.
      std::size_t i = 0;
      while (i + 2 < pts.size() && pts[i + 1][0] < x) ++i;
      const double y = CurveAt(pts, x);
      const double lo = std::min(pts[i][1], pts[i + 1][1]), hi = std::max(pts[i][1], pts[i + 1][1]);
      // Before the first point and after the last the curve holds an end value, so a segment's
      // bounds are tested only in between.
      if (x > pts.front()[0] && x < pts.back()[0]) {
        EXPECT_GE(y, lo - 1e-12) << "round " << round << " x " << x;
        EXPECT_LE(y, hi + 1e-12) << "round " << round << " x " << x;
      }
      const double r = CurveAt(rising, x);
      EXPECT_GE(r, last - 1e-12) << "round " << round << " x " << x;
      last = r;
    }
  }
}

TEST(HueRange, WrapsTheCentreAndBoundsTheWidth) {
  // -30 wraps to 330, and 270 is cut to 180, which is the whole circle.
  const HueSpan a = HueRange(Qualifier{.hue = -30, .hue_width = 270});
  EXPECT_DOUBLE_EQ(a.centre, 330.0 / 360);
  EXPECT_DOUBLE_EQ(a.width, 1);
  const HueSpan b = HueRange(Qualifier{.hue = 400, .hue_width = 45});
  EXPECT_DOUBLE_EQ(b.centre, 40.0 / 360);
  // 45 degrees to each side make 90 in all, a quarter of a turn.
  EXPECT_DOUBLE_EQ(b.width, 0.25);
  EXPECT_EQ(HueRange(Qualifier{.hue = 10, .hue_width = -20}).width, 0);
}

TEST(Strength, MixWithinZeroToOneElseWhole) {
  // 0 falls outside the accepted range just as 1.5 and -0.2 do, so all three give full strength.
  const std::pair<double, double> cases[] = {{0, 1}, {1.5, 1}, {0.4, 0.4}, {1, 1}, {-0.2, 1}};
  for (auto [mix, want] : cases) EXPECT_EQ(Strength(Secondary{.mix = mix}), want) << mix;
}

TEST(GradeAt, KeysAloneMakeAGradeAndZerosMakeNone) {
  Clip clip;
  EXPECT_FALSE(GradeAt(clip, 0));
  clip.anim["exposure"] = {{.f = 0, .v = 0.5}};
  EXPECT_EQ(GradeAt(clip, 4), (Grade{.exposure = 0.5}));
  // Keys that evaluate to 0 leave a default Grade, which counts as none even though the clip still
  // has keys.
  clip.anim["exposure"] = {{.f = 0, .v = 0}};
  clip.anim["tint"] = {{.f = 0, .v = 0}, {.f = 9, .v = 0}};
  EXPECT_FALSE(GradeAt(clip, 4));

  // A grade of wheels only is still something to grade, keyed primaries or
  // not.
  clip.grade = Grade{.gain = {0.1, 0.1, 0.1}};
  EXPECT_EQ(GradeAt(clip, 4), std::optional<Grade>(Grade{.gain = {0.1, 0.1, 0.1}}));
}

TEST(CropAt, KeysOverTheLayersEdges) {
  Clip clip;
  EXPECT_EQ(CropAt(clip, 0).right, 1);
  clip.layer =
      Layer{.opacity = 1, .scale = 1, .crop_l = 0.1, .crop_r = 0.2, .crop_t = 0.05, .crop_b = 0.3};
  // Frame 5 is halfway from 0 to 0.4, so 0.2 is cut from the right and the edge lands at 0.8. The
  // other edges have no keys and use the layer's numbers.
  clip.anim["crop_r"] = {{.f = 0, .v = 0}, {.f = 10, .v = 0.4}};
  const Crop k = CropAt(clip, 5);
  EXPECT_DOUBLE_EQ(k.left, 0.1);
  EXPECT_DOUBLE_EQ(k.top, 0.05);
  EXPECT_DOUBLE_EQ(k.right, 0.8);
  EXPECT_DOUBLE_EQ(k.bottom, 0.7);
}

TEST(MaskValue, ReadsTheMasksOwnKeys) {
  Clip clip;
  clip.anim["mask2.feather"] = {{.f = 0, .v = 0}, {.f = 10, .v = 1}};
  // Mask 1 has no keys, and those of mask 12 must not be taken for its own although the names
  // begin alike, so it gets the base of 7.
  clip.anim["mask12.feather"] = {{.f = 0, .v = 9}};
  EXPECT_DOUBLE_EQ(MaskValue(clip, 2, "feather", 5, 7), 0.5);
  EXPECT_DOUBLE_EQ(MaskValue(clip, 1, "feather", 5, 7), 7);
  EXPECT_DOUBLE_EQ(MaskValue(clip, 12, "feather", 5, 7), 9);
}

TEST(MaskPoly, APolyStaysWhereItsPointsAreAndMovesByXY) {
  Mask m{.shape = "poly", .points = {{0.2, 0.2}, {0.4, 0.2}, {0.3, 0.4}}};
  // Without a turn ar multiplies and divides out again, so the outline must match for any ar.
  for (double ar : {16.0 / 9, 1.0}) {
    const std::vector<Point> same = MaskPoly(m, bases(), ar);
    ASSERT_EQ(same.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(same[i][0], m.points[i][0], 1e-12);
      EXPECT_NEAR(same[i][1], m.points[i][1], 1e-12);
    }
  }
  m.x = 0.1;
  const std::vector<Point> moved = MaskPoly(m, bases(), 16.0 / 9);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(moved[i][0], m.points[i][0] + 0.1, 1e-12);
    EXPECT_NEAR(moved[i][1], m.points[i][1], 1e-12);
  }
  // Without points the mean is not divided, and the outline comes back empty.
  EXPECT_TRUE(MaskPoly(Mask{.shape = "poly"}, bases(), 1).empty());
}

TEST(MaskPoly, TheEllipseHasSixtyFourPointsOnIt) {
  const Mask m{.shape = "ellipse", .x = 0.5, .y = 0.4, .w = 0.4, .h = 0.2};
  const std::vector<Point> pts = MaskPoly(m, bases(), 16.0 / 9);
  ASSERT_EQ(pts.size(), 64u);
  // The first point is at angle 0, half the width to the right of the centre: 0.5 + 0.2.
  EXPECT_NEAR(pts[0][0], 0.7, 1e-12);
  EXPECT_NEAR(pts[0][1], 0.4, 1e-12);
  EXPECT_NEAR(pts[16][1], 0.5, 1e-12);  // a quarter turn on, y pointing down
  for (const Point& p : pts) {
    // Dividing by the half axes maps the ellipse onto a unit circle.
    const double u = (p[0] - 0.5) / 0.2, v = (p[1] - 0.4) / 0.1;
    EXPECT_NEAR(u * u + v * v, 1, 1e-12);
  }
}

// Turned in a space of equal units, a circle on a wide picture stays a
// circle: every point keeps its distance from the centre in pixels.
TEST(MaskPoly, TurningKeepsTheShapeOnAWidePicture) {
  const double ar = 16.0 / 9;
  // Dividing the width by ar makes it a circle of radius 0.15, measured in picture heights.
  const Mask circle{.shape = "ellipse", .x = 0.5, .y = 0.5, .w = 0.3 / ar, .h = 0.3};
  const auto turned = [&](double rot) {
    // Overrides rot alone; the other names keep their bases.
    return [rot](std::string_view name, double base) { return name == "rot" ? rot : base; };
  };
  for (double rot : {0.0, 30.0, 90.0, 137.0}) {
    const std::vector<Point> pts = MaskPoly(circle, turned(rot), ar);
    for (const Point& p : pts)
      EXPECT_NEAR(std::hypot((p[0] - 0.5) * ar, p[1] - 0.5), 0.15, 1e-12) << rot;
  }
  const Mask rect{.shape = "rect", .x = 0.5, .y = 0.5, .w = 0.2, .h = 0.1, .s = 2};
  const std::vector<Point> r = MaskPoly(rect, turned(90), ar);
  // A quarter turn on the wide picture: its 0.4 of the width becomes
  // 0.4 × ar of the height.
  EXPECT_NEAR(r[0][1], 0.5 - 0.2 * ar, 1e-12);
  // Half the height is 0.05, doubled by s to 0.1; turned to lie along x, it is divided by ar.
  EXPECT_NEAR(r[0][0], 0.5 + 0.1 / ar, 1e-12);
}

}  // namespace
}  // namespace tulvo::engine
