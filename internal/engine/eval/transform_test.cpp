/*
 * Checks the placement code in two ways: against a fixture of reference cases, and against numbers
 * and properties worked out by hand. The first test runs the reference again and compares its
 * output with the stored vectors; the second feeds those vectors to Shake, Corners, Homography,
 * Inverse3 and TransformAt. The helpers at the top turn JSON into the engine's types and flatten
 * results into number lists for expectNear. The remaining tests cover round trips, degenerate
 * quads, the camera floor, pins and the conditions for shake.
 */
#include "internal/engine/eval/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "internal/engine/eval/eval_fixture_test.h"

namespace tulvo::engine {
namespace {

using nlohmann::json;
using testing::clipOf;
using testing::evalCases;
using testing::expectNear;

// Reads with at(), which throws on a missing key, so an incomplete fixture case fails instead of
// testing zeros. A null Pin stays an absent one, which Corners treats differently from a pin of
// zeros.
Transform transformOf(const json& j) {
  Transform t;
  t.Scale = j.at("Scale");
  t.X = j.at("X");
  t.Y = j.at("Y");
  t.Rot = j.at("Rot");
  t.Opacity = j.at("Opacity");
  t.RotX = j.at("RotX");
  t.RotY = j.at("RotY");
  t.Persp = j.at("Persp");
  if (!j.at("Pin").is_null()) t.Pin = j.at("Pin").get<std::array<double, 8>>();
  return t;
}

// Flattens to x0, y0, x1, y1 and so on, eight numbers in corner order, to match the fixture's
// lists.
std::vector<double> numbers(const Quad& q) {
  std::vector<double> out;
  for (const Point& p : q) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<double> numbers(const Mat3& m) { return {m.begin(), m.end()}; }

Quad quadOf(const json& j) {
  Quad q{};
  for (std::size_t i = 0; i < 4; ++i) q[i] = {j[i][0].get<double>(), j[i][1].get<double>()};
  return q;
}

// Dividing by w is what makes the mapping projective; for an affine matrix, whose last row is 0,
// 0, 1, w is 1 and the division changes nothing.
Point apply(const Mat3& m, double u, double v) {
  const double x = m[0] * u + m[1] * v + m[2];
  const double y = m[3] * u + m[4] * v + m[5];
  const double w = m[6] * u + m[7] * v + m[8];
  return {x / w, y / w};
}

TEST(TransformReference, TheFixtureIsWhatTheReferenceWrites) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("eval-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "vectors.json").string();
  ASSERT_EQ(testing::runReference(out), 0);
  // Compares parsed JSON, so spacing and the order of keys in the files make no difference.
  EXPECT_EQ(testing::readJSON(out), testing::readJSON(testing::evalDir() + "/vectors.json"))
      << "run testdata/eval/reference.py vectors.json again";
  std::filesystem::remove_all(dir);
}

TEST(TransformReference, EveryCaseOfTheFixture) {
  for (const json& c : evalCases("shake")) {
    const Shaken s = Shake(c.at("t"), c.at("speed"));
    expectNear({s.x, s.y, s.rot}, c.at("out"), c);
  }
  for (const json& c : evalCases("corners"))
    expectNear(numbers(Corners(transformOf(c.at("transform")), c.at("fw"), c.at("fh"), c.at("W"),
                               c.at("H"))),
               c.at("out"), c);
  for (const json& c : evalCases("homography"))
    expectNear(numbers(Homography(quadOf(c.at("corners")))), c.at("out"), c);
  for (const json& c : evalCases("inverse3"))
    expectNear(numbers(Inverse3(c.at("m").get<Mat3>())), c.at("out"), c);
  for (const json& c : evalCases("transform_at")) {
    const Transform t = TransformAt(clipOf(c.at("clip")), c.at("f"), c.at("fps"));
    const json& want = c.at("out");
    expectNear({t.Scale, t.X, t.Y, t.Rot, t.Opacity, t.RotX, t.RotY, t.Persp},
               json::array({want["Scale"], want["X"], want["Y"], want["Rot"], want["Opacity"],
                            want["RotX"], want["RotY"], want["Persp"]}),
               c);
    // Stops here on a mismatch, since the next line reads both pins and needs them present or
    // absent together.
    ASSERT_EQ(t.Pin.has_value(), !want["Pin"].is_null()) << c.dump();
    if (t.Pin) expectNear({t.Pin->begin(), t.Pin->end()}, want["Pin"], c);
  }
}

// Some three corners on one line, or two on one point.
bool threeInALine(const Quad& q) {
  for (std::size_t skip = 0; skip < 4; ++skip) {
    std::vector<Point> t;
    for (std::size_t i = 0; i < 4; ++i)
      if (i != skip) t.push_back(q[i]);
    // The cross product of two edges from the first point. For (0, 0), (1, 0), (2, 0) it is 1 * 0
    // - 2 * 0 = 0, a line; two equal points also give 0.
    const double twiceArea =
        (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]);
    if (std::abs(twiceArea) < 1e-6) return true;
  }
  return false;
}

// The random quads of the fixture: their matrices take the unit square's
// corners to them, and the inverse takes them back.
TEST(Homography, MapsTheUnitSquareOntoTheCornersAndBack) {
  const json& cases = evalCases("homography");
  int checked = 0;
  for (const json& c : cases) {
    const Quad q = quadOf(c.at("corners"));
    const Quad unit{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    if (threeInALine(q)) continue;  // no projective mapping reaches these
    ++checked;
    const Mat3 m = Homography(q), inv = Inverse3(m);
    for (std::size_t i = 0; i < 4; ++i) {
      const Point p = apply(m, unit[i][0], unit[i][1]);
      // The tolerances differ with the units: these are frame pixels, while the way back ends in
      // the unit square and is held to 1e-9.
      EXPECT_NEAR(p[0], q[i][0], 1e-6) << c.dump();
      EXPECT_NEAR(p[1], q[i][1], 1e-6) << c.dump();
      const Point back = apply(inv, q[i][0], q[i][1]);
      EXPECT_NEAR(back[0], unit[i][0], 1e-9) << c.dump();
      EXPECT_NEAR(back[1], unit[i][1], 1e-9) << c.dump();
    }
  }
  // Skipped quads must not leave the test passing on nothing, so at least twenty have to be
  // checked.
  EXPECT_GE(checked, 20);
}

TEST(Homography, IdentityAndDegenerateQuads) {
  const Mat3 id{1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Exact equality holds because the unit square's sums are whole numbers: dx3 and dy3 are 0, so g
  // and h are 0 and the rest are differences of 0 and 1.
  EXPECT_EQ(Homography({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), id);

  const Quad degenerate[] = {
      {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {{{0, 0}, {1, 0}, {1, 1}, {1, 1}}},
  };
  for (const Quad& q : degenerate) {
    const Mat3 m = Homography(q);
    const Mat3 inv = Inverse3(m);
    for (double v : m) EXPECT_TRUE(std::isfinite(v));
    for (double v : inv) EXPECT_TRUE(std::isfinite(v));
  }
  // A picture shrunk to a point: its inverse is all zeros, so callers see
  // w = 0 for every pixel.
  EXPECT_EQ(Inverse3(Homography(degenerate[0])), Mat3{});
}

TEST(Inverse3, SingularMatricesGiveLargeFiniteInverses) {
  // The determinant is 1 * -3 + 2 * 6 + 3 * -3 = 0, so Inverse3 divides by 1e-12 instead. The
  // first adjugate entry is 5 * 9 - 6 * 8 = -3 and the middle one 1 * 9 - 3 * 7 = -12.
  const Mat3 rank2{1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Mat3 inv = Inverse3(rank2);
  EXPECT_DOUBLE_EQ(inv[0], -3e12);  // the adjugate over 1e-12
  EXPECT_DOUBLE_EQ(inv[4], -12e12);
  for (double v : Inverse3(Mat3{})) EXPECT_EQ(v, 0);
}

TEST(Corners, ASwungFullFramePicture) {
  Transform t{.Scale = 1, .Opacity = 1, .RotY = 30};
  const Quad q = Corners(t, 1920, 1080, 1920, 1080);
  // Persp is 0, so the distance is 2 * 1920 = 3840. The left edge swings 480 px away and shrinks
  // by 3840 / 4320, giving x = 960 - 831.38 * 0.889 = 220.99 and y = 540 - 480 = 60. The right
  // edge comes 480 px nearer and grows by 3840 / 3360, so its corners leave the frame.
  const Quad want{{{220.99, 60}, {1910.15, -77.14}, {1910.15, 1157.14}, {220.99, 1020}}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i][0], want[i][0], 0.01) << i;
    EXPECT_NEAR(q[i][1], want[i][1], 0.01) << i;
  }
}

// A flat placement is the plain one: Scale × fw by Scale × fh, centred on
// the offset and turned clockwise by Rot.
TEST(Corners, FlatIsThePlainPlacement) {
  // The last case sets Persp without a 3D turn: z stays 0, the perspective factor is 1, and the
  // distance must not matter.
  const Transform cases[] = {
      {.Scale = 1, .Opacity = 1},
      {.Scale = 0.5, .X = 0.2, .Y = -0.1, .Rot = 30, .Opacity = 1},
      {.Scale = 1.3, .X = -0.4, .Rot = -100, .Opacity = 1, .Persp = 0.5},
  };
  const double fw = 1280, fh = 720, W = 1920, H = 1080;
  for (const Transform& t : cases) {
    ASSERT_TRUE(Flat(t));
    const Quad q = Corners(t, fw, fh, W, H);
    // The midpoint of the diagonal from top left to bottom right is the picture's centre, whatever
    // the rotation.
    const double cx = (q[0][0] + q[2][0]) / 2, cy = (q[0][1] + q[2][1]) / 2;
    EXPECT_NEAR(cx, t.X * W + W / 2, 1e-9);
    EXPECT_NEAR(cy, t.Y * H + H / 2, 1e-9);
    EXPECT_NEAR(std::hypot(q[1][0] - q[0][0], q[1][1] - q[0][1]), t.Scale * fw, 1e-9);
    EXPECT_NEAR(std::hypot(q[3][0] - q[0][0], q[3][1] - q[0][1]), t.Scale * fh, 1e-9);
    // The top edge's direction on screen, y down: clockwise for a positive Rot.
    const double angle = std::atan2(q[1][1] - q[0][1], q[1][0] - q[0][0]) * 180 / std::numbers::pi;
    EXPECT_NEAR(angle, t.Rot, 1e-9);
  }
}

TEST(Corners, APointPassingTheCameraIsHeldAtTwentyTimesItsSize) {
  // The right edge swings 831 px nearer a camera only 576 px away.
  const Transform t{.Scale = 1, .Opacity = 1, .RotY = 60, .Persp = 0.3};
  const Quad q = Corners(t, 1920, 1080, 1920, 1080);
  // The right edge lies at 960 * cos 60° = 480 from the centre. The distance 576 - 831 is
  // negative, so the floor 0.05 * 576 = 28.8 takes over and 576 / 28.8 gives the factor 20.
  EXPECT_NEAR(q[1][0], 960 + 480 * 20, 1e-6);
  EXPECT_NEAR(q[1][1], 540 - 540 * 20, 1e-6);
}

TEST(Corners, APinPlacesTheCornersDirectly) {
  // Scale, Rot and RotY are set to show that a pin overrides them. The second corner is 0.9 * 1000
  // = 900 across and 0.1 * 500 = 50 down.
  Transform t{.Scale = 3, .Rot = 45, .RotY = 20};
  t.Pin = {0.1, 0.2, 0.9, 0.1, 0.8, 0.95, 0.15, 0.85};
  const Quad q = Corners(t, 100, 100, 1000, 500);
  const Quad want{{{100, 100}, {900, 50}, {800, 475}, {150, 425}}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(q[i][0], want[i][0]);
    EXPECT_DOUBLE_EQ(q[i][1], want[i][1]);
  }
}

TEST(TransformAt, FlatUnlessTiltedSwungOrPinned) {
  struct Case {
    const char* name;
    Layer layer;
    Anim anim;
    bool flat;
  };
  // All cases are read at frame 5, where the keyed rot_y lies between its two keys and so is not
  // zero. A pin equal to the full frame still counts as a pin, and pin1y without pin0x does not
  // switch one on.
  const Case cases[] = {
      {"rot 30", {.opacity = 1, .scale = 1, .rot = 30}, {}, true},
      {"rot_x", {.opacity = 1, .scale = 1, .rot_x = 5}, {}, false},
      {"rot_y", {.opacity = 1, .scale = 1, .rot_y = -5}, {}, false},
      {"keyed rot_y",
       {.opacity = 1, .scale = 1},
       {{"rot_y", {{.f = 0, .v = 0}, {.f = 10, .v = 20}}}},
       false},
      {"layer pin",
       {.opacity = 1, .scale = 1, .pin = std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}},
       {},
       false},
      {"pin0x key", {.opacity = 1, .scale = 1}, {{"pin0x", {{.f = 0, .v = 0.1}}}}, false},
      {"pin1y key alone", {.opacity = 1, .scale = 1}, {{"pin1y", {{.f = 0, .v = 0.2}}}}, true},
  };
  for (const Case& c : cases) {
    Clip clip;
    clip.layer = c.layer;
    clip.anim = c.anim;
    EXPECT_EQ(Flat(TransformAt(clip, 5, 30)), c.flat) << c.name;
  }
}

TEST(TransformAt, DefaultsAndPinKeys) {
  Clip clip;
  EXPECT_EQ(TransformAt(clip, 3, 30), (Transform{.Scale = 1, .Opacity = 1}));

  clip.anim["pin0x"] = {{.f = 0, .v = 0.25}};
  clip.anim["pin2y"] = {{.f = 0, .v = 0.5}, {.f = 10, .v = 1}};
  const Transform t = TransformAt(clip, 5, 30);
  ASSERT_TRUE(t.Pin);
  // pin0x is number 0 and pin2y number 5, the y of the third corner. Frame 5 is halfway from 0.5
  // to 1, hence 0.75; the other six come from the unit square.
  EXPECT_EQ(*t.Pin, (std::array<double, 8>{0.25, 0, 1, 0, 1, 0.75, 0, 1}));

  // A pin of other than eight numbers places nothing.
  Clip shortPin;
  shortPin.layer = Layer{.opacity = 1, .scale = 1, .pin = std::vector<double>{0.1, 0.1, 0.9}};
  EXPECT_FALSE(TransformAt(shortPin, 0, 30).Pin);
}

TEST(Shake, StartsTheSameAtAnySpeedAndStaysWithinOne) {
  for (double speed : {0.0, -2.0, 1.0, 12.0, 40.0}) {
    // At t = 0 the speed is multiplied away and only the phases are left: x is 0.6 * sin 1.3 + 0.4
    // * sin 0.2 = 0.6576.
    const Shaken s = Shake(0, speed);
    EXPECT_NEAR(s.x, 0.6576, 1e-4) << speed;
    EXPECT_NEAR(s.y, 0.2152, 1e-4) << speed;
    EXPECT_NEAR(s.rot, 0.2432, 1e-4) << speed;
  }
  for (int k = 0; k < 5000; ++k) {
    const Shaken s = Shake(k * 0.0137, 7);
    EXPECT_LE(std::abs(s.x), 1);
    EXPECT_LE(std::abs(s.y), 1);
    EXPECT_LE(std::abs(s.rot), 1);
  }
  EXPECT_EQ(Shake(0.5, 0).x, Shake(0.5, 12).x);
}

TEST(TransformAt, ShakeMovesOnlyWhereItsStrengthIsAboveZero) {
  Clip clip;
  clip.layer = Layer{.opacity = 1, .scale = 1, .x = 0.1, .rot = 5};
  clip.fx = {{.kind = "shake", .amount = 0.8, .speed = 3}};
  // The keys win over the amount 0.8: strength is 0 at frame 0, which must leave the placement
  // exactly as the layer has it, and above 0 at frame 5.
  clip.anim["shake"] = {{.f = 0, .v = 0}, {.f = 10, .v = 1}};
  const Transform still = TransformAt(clip, 0, 25);
  EXPECT_EQ(still, (Transform{.Scale = 1, .X = 0.1, .Rot = 5, .Opacity = 1}));
  EXPECT_NE(TransformAt(clip, 5, 25).X, 0.1);
}

}  // namespace
}  // namespace tulvo::engine
