/*
 * Draws small pictures into float frames and checks the result in one of two ways: against values
 * worked out by hand, or bit for bit against a slower route to the same pixels. The direct routes,
 * PlaceMixed and PlaceBands, are held to what PlaceFresh followed by Mix gives, and PackBands to
 * the canvas that makes. Buffers that a call must fill from nothing are often preset to NaN, so a
 * stale read or a skipped pixel shows up in the comparison. Where a call must refuse or draw
 * nothing, the buffer starts at a known value and has to keep it. Helpers at the top build the
 * pictures and placements the tests share.
 */
#include "internal/server/picture/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "internal/render/pixels.h"
#include "internal/server/picture/mixing.h"

namespace tulvo::picture {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An opaque picture whose red channel tells each pixel apart.
text::Pic numbered(int w, int h) {
  text::Pic p = text::NewPic(w, h);
  for (int i = 0; i < w * h; ++i) {
    // Counting from i + 1 keeps even the first pixel away from zero, so it can be told from a
    // cleared buffer. In a 5 × 3 picture red runs from 1/15 to 1.
    p.P[i * 4] = static_cast<float>(i + 1) / static_cast<float>(w * h);
    p.P[i * 4 + 1] = 0.5f;
    // At full alpha the premultiplied and straight colours are equal, so tests can compare drawn
    // values with P directly.
    p.P[i * 4 + 3] = 1;
  }
  return p;
}

// Only the scale and opacity are set. The other fields keep their defaults, and a test then
// changes just the one it is about.
engine::Transform plain() { return {.Scale = 1, .Opacity = 1}; }

// Builds the placement directly, with size and centre in frame pixels, instead of going through
// XfOf. Fwd and Inv keep their defaults, so it is a flat placement unless a test sets them.
Xform flat(double w, double h, double cx, double cy, double rot = 0) {
  return {.W = w, .H = h, .Cx = cx, .Cy = cy, .Rot = rot};
}

TEST(PlaceTest, PictureOfTheFrameSizeLandsPixelForPixel) {
  const text::Pic pic = numbered(5, 3);
  const Xform x = XfOf(plain(), 5, 3, 5, 3);
  std::vector<float> dst(5 * 3 * 4, 0);
  Place(dst.data(), 5, 3, pic, {&x, 1}, 0, {}, nullptr, false);
  for (std::size_t i = 0; i < dst.size(); ++i) EXPECT_FLOAT_EQ(dst[i], pic.P[i]) << i;
}

TEST(PlaceTest, TurnedPixelsLandWhereTheirPlacementPutsThem) {
  // A 4 × 2 picture turned a quarter clockwise stands 2 wide and 4 high;
  // masks find the picture's points through ToFrame, so both must agree.
  const text::Pic pic = numbered(4, 2);
  engine::Transform t = plain();
  t.Rot = 90;
  const Xform x = XfOf(t, 4, 4, 4, 2);
  std::vector<float> dst(4 * 4 * 4, 0);
  Place(dst.data(), 4, 4, pic, {&x, 1}, 0, {}, nullptr, false);
  // Looks up where ToFrame sends each picture pixel's centre and expects that pixel's red there.
  // For i = 0, j = 0 the centre lies (-1.5, -0.5) from the middle of the picture. A quarter turn
  // clockwise, with y pointing down, makes that (0.5, -1.5), so it lands at (2.5, 0.5): column 2,
  // row 0.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) {
      const auto [fx, fy] = x.ToFrame((i + 0.5) / 4, (j + 0.5) / 2);
      const auto at = (static_cast<int>(fy) * 4 + static_cast<int>(fx)) * 4;
      EXPECT_NEAR(dst[at], pic.P[(j * 4 + i) * 4], 1e-5) << i << "," << j;
    }
  // The picture's top-left corner goes to the top right.
  const auto [cx, cy] = x.ToFrame(0, 0);
  // The corner lies (-2, -1) from the middle, which turns into (1, -2). Added to the frame's
  // centre (2, 2) that is (3, 0).
  EXPECT_NEAR(cx, 3, 1e-9);
  EXPECT_NEAR(cy, 0, 1e-9);
}

TEST(PlaceTest, ReachBoxes) {
  struct Case {
    const char* what;
    std::vector<Xform> xs;
    bool tile;
    Box want;
  };
  // Four corners as x, y pairs in fractions of the frame. In the 10 × 10 frame below they span x
  // 1.5 to 8.5 and y 2.5 to 7.5.
  std::array<double, 8> pin{0.15, 0.25, 0.85, 0.25, 0.85, 0.75, 0.15, 0.75};
  engine::Transform pinned = plain();
  pinned.Pin = pin;
  // Copied from pinned rather than from plain(), because the next line writes through Pin and
  // needs it to hold a value already. Index 3 is the second corner's y.
  engine::Transform nanPin = pinned;
  (*nanPin.Pin)[3] = kNaN;
  engine::Transform nanScale = plain();
  nanScale.Scale = kNaN;
  engine::Transform infX = plain();
  infX.X = kInf;
  engine::Transform nanTilt = plain();
  nanTilt.RotX = kNaN;

  // The expected boxes round the low edge down, round the high edge up and add one pixel, then
  // clamp to the frame. The corner pin's 1.5 to 8.5 gives 1 and 10; a plain 4 to 6 gives 4 and 7.
  // Turned, a 3 × 4 picture has a half diagonal of 2.5, so it spans 2.5 to 7.5 about centre 5 and
  // gives 2 and 9. A single non-finite placement empties the whole box, even beside a good one or
  // when tiling.
  const std::vector<Case> cases{
      {"inside, a pixel to spare", {flat(2, 2, 5, 5)}, false, {4, 4, 7, 7}},
      {"left of the frame", {flat(2, 2, -5, 5)}, false, {0, 4, 0, 7}},
      {"right of the frame", {flat(2, 2, 15, 5)}, false, {10, 4, 10, 7}},
      {"below the frame", {flat(2, 2, 5, 30)}, false, {4, 10, 7, 10}},
      {"turned: the square of half the diagonal", {flat(3, 4, 5, 5, 30)}, false, {2, 2, 9, 9}},
      {"not turned", {flat(3, 4, 5, 5)}, false, {3, 3, 8, 8}},
      {"turned and clipped", {flat(6, 8, 2, 2, 30)}, false, {0, 0, 8, 8}},
      {"larger than the frame", {flat(1e300, 1e300, 5, 5)}, false, {0, 0, 10, 10}},
      {"far away but finite", {flat(2, 2, 1e300, -1e300)}, false, {10, 0, 10, 0}},
      {"two placements join", {flat(2, 2, 2, 2), flat(2, 2, 7, 6)}, false, {1, 1, 9, 8}},
      {"corner pin", {XfOf(pinned, 10, 10, 10, 10)}, false, {1, 2, 10, 9}},
      {"tiling takes the whole frame", {flat(2, 2, -50, 5)}, true, {0, 0, 10, 10}},
      {"no placement", {}, true, {0, 0, 0, 0}},
      {"scale not a number", {XfOf(nanScale, 10, 10, 10, 10)}, false, {}},
      {"endless position", {XfOf(infX, 10, 10, 10, 10)}, false, {}},
      {"pin not a number", {XfOf(nanPin, 10, 10, 10, 10)}, false, {}},
      {"tilt not a number", {XfOf(nanTilt, 10, 10, 10, 10)}, true, {}},
      {"turn not a number, tiled", {flat(2, 2, 5, 5, kNaN)}, true, {}},
      {"one bad motion sample", {flat(2, 2, 5, 5), flat(kNaN, 2, 5, 5)}, false, {}},
  };
  // Compares the four edges instead of calling Empty(), so a box clamped against the frame's edge
  // has to stop at that edge too. A picture left of the frame must end as x0 = x1 = 0, not at some
  // negative column.
  for (const Case& c : cases) {
    const Box b = reach(c.xs, 10, 10, c.tile);
    EXPECT_EQ(b.x0, c.want.x0) << c.what;
    EXPECT_EQ(b.y0, c.want.y0) << c.what;
    EXPECT_EQ(b.x1, c.want.x1) << c.what;
    EXPECT_EQ(b.y1, c.want.y1) << c.what;
  }
  // A tilt that is not a number is not a flat placement.
  EXPECT_TRUE(XfOf(nanTilt, 10, 10, 10, 10).Fwd.has_value());
}

TEST(PlaceTest, NothingIsDrawnOffTheFrameOrThroughNonFinitePlacements) {
  const text::Pic pic = numbered(4, 4);
  engine::Transform off = plain();
  off.X = 2;  // two frame widths to the right
  engine::Transform nanScale = plain();
  nanScale.Scale = kNaN;
  engine::Transform nanY = plain();
  nanY.Y = kNaN;
  engine::Transform infPin = plain();
  // Only the second corner's x is endless. One bad coordinate is enough to spoil the homography,
  // and tiling must not bring the drawing back.
  infPin.Pin = std::array<double, 8>{0, 0, kInf, 0, 1, 1, 0, 1};
  for (const auto& [t, tile] : std::vector<std::pair<engine::Transform, bool>>{
           {off, false}, {nanScale, true}, {nanY, false}, {infPin, true}}) {
    const Xform x = XfOf(t, 4, 4, 4, 4);
    std::vector<float> dst(4 * 4 * 4, 0.25f);
    Place(dst.data(), 4, 4, pic, {&x, 1}, 0, {}, nullptr, tile);
    // Exact equality, alpha included: pixels that are not drawn must keep their old bits, not be
    // blended with zero coverage into something close.
    EXPECT_EQ(dst, std::vector<float>(4 * 4 * 4, 0.25f)) << t.X << " " << t.Scale;
  }
}

TEST(PlaceTest, CropAndMirroredTiling) {
  // A 20 × 1 picture whose red is the u of each pixel's centre, moved half a
  // pixel left so that frame pixel 15 sees u 0.8 exactly.
  text::Pic pic = text::NewPic(20, 1);
  for (int i = 0; i < 20; ++i) {
    // Red rises linearly with u, so a mix of two neighbouring pixels still reads as the u of the
    // sampling point.
    pic.P[i * 4] = static_cast<float>((i + 0.5) / 20);
    pic.P[i * 4 + 3] = 1;
  }
  engine::Transform t = plain();
  // X counts in frame widths, so half a pixel of a 20 pixel frame is 0.5 / 20. The centre of frame
  // pixel 15, at 15.5, then reads picture position 16, and 16 / 20 = 0.8.
  t.X = -0.5 / 20;
  const Xform x = XfOf(t, 20, 1, 20, 1);
  const Window crop{0.25, 0, 0.75, 1};
  for (bool tile : {true, false}) {
    std::vector<float> dst(20 * 4, 0);
    Place(dst.data(), 20, 1, pic, {&x, 1}, 0, crop, nullptr, tile);
    if (tile) {
      EXPECT_NEAR(dst[15 * 4], 0.7, 1e-6);  // 0.8 folded back at 0.75
      EXPECT_NEAR(dst[15 * 4 + 3], 1, 1e-6);
      // Pixel 0 reads position 1, so u is 0.05. That is 0.2 below the crop's left edge at 0.25,
      // and mirrored it lies 0.2 above it.
      EXPECT_NEAR(dst[0], 0.45, 1e-6);  // u 0.05 folds to 0.45
    } else {
      EXPECT_EQ(dst[15 * 4 + 3], 0);  // outside the crop
      EXPECT_EQ(dst[0 + 3], 0);
    }
    EXPECT_NEAR(dst[10 * 4], 0.55, 1e-6);  // inside the crop either way
  }
}

TEST(PlaceTest, PixelsSeeingThePlaneFromBehindKeepTheBuffer) {
  // A plane whose horizon crosses the frame between rows 1 and 2: every
  // pixel maps to the middle of the picture, those below it only through a
  // negative divisor.
  text::Pic pic = text::NewPic(2, 2);
  for (int i = 0; i < 4; ++i) pic.P[i * 4 + 1] = pic.P[i * 4 + 3] = 1;
  Xform x = flat(4, 4, 2, 2);
  // Setting Fwd makes this a homography placement. It is not the inverse of Inv; tiling takes the
  // whole frame, so the drawn area does not depend on where Fwd puts the picture.
  x.Fwd = core::Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1};
  // For a point (x, y) the rows give 1 - y/2, 1 - y/2 and the divisor 2 - y, so both coordinates
  // come to 0.5 wherever the divisor is not zero. At row 0, y = 0.5 gives 0.75 / 1.5. At row 2, y
  // = 2.5 gives -0.25 / -0.5, also 0.5, so only the divisor's sign tells that the plane is seen
  // from behind.
  x.Inv = core::Mat3{0, -0.5, 1, 0, -0.5, 1, 0, -1, 2};
  std::vector<float> dst(4 * 4 * 4, 0);
  for (int i = 0; i < 16; ++i) dst[i * 4] = dst[i * 4 + 3] = 1;  // opaque red
  Place(dst.data(), 4, 4, pic, {&x, 1}, 0, {}, nullptr, true);
  for (int y = 0; y < 4; ++y)
    for (int xp = 0; xp < 4; ++xp) {
      const float* d = &dst[(y * 4 + xp) * 4];
      // The picture is opaque green and the buffer opaque red, so each pixel shows plainly whether
      // it was drawn.
      EXPECT_EQ(d[0], y < 2 ? 0 : 1) << xp << "," << y;
      EXPECT_EQ(d[1], y < 2 ? 1 : 0) << xp << "," << y;
    }
}

TEST(PlaceTest, HalfRoundedSquareIsADisc) {
  text::Pic pic = text::NewPic(32, 32);
  for (float& v : pic.P) v = 1;
  const Xform x = XfOf(plain(), 32, 32, 32, 32);
  std::vector<float> dst(32 * 32 * 4, 0);
  // A radius of 0.5 is half the shorter side, 16 of 32 pixels, so the four corner arcs meet and
  // form a circle.
  Place(dst.data(), 32, 32, pic, {&x, 1}, 0.5, {}, nullptr, false);
  double area = 0;
  for (int y = 0; y < 32; ++y)
    for (int xp = 0; xp < 32; ++xp) {
      const double r = std::hypot(xp + 0.5 - 16, y + 0.5 - 16);
      const float a = dst[(y * 32 + xp) * 4 + 3];
      area += a;
      // Coverage may ramp only within half a pixel of the edge at 16. Nearer than 15.5 it must be
      // whole and beyond 16.5 none; the pixels between are checked only through the total area.
      if (r <= 15.5) {
        EXPECT_FLOAT_EQ(a, 1) << xp << "," << y;
      }
      if (r >= 16.5) {
        EXPECT_FLOAT_EQ(a, 0) << xp << "," << y;
      }
      EXPECT_FLOAT_EQ(dst[(y * 32 + xp) * 4], a);  // colour scaled with it
    }
  // The disc's area is about 804.2 pixels. Summing alpha checks that the soft edge loses about as
  // much inside the circle as it adds outside.
  EXPECT_NEAR(area, std::numbers::pi * 16 * 16, 3);
}

TEST(PlaceTest, EachPlacementIsAShareOfTheCoverageOverTheBuffer) {
  const text::Pic pic = numbered(3, 3);
  // The second placement is centred 100 pixels across, outside the 3 pixel frame. It still counts
  // in the division, so the first one covers only half.
  const std::vector<Xform> xs{XfOf(plain(), 3, 3, 3, 3), flat(3, 3, 100, 1.5)};
  std::vector<float> dst(3 * 3 * 4, 0.2f);
  Place(dst.data(), 3, 3, pic, xs, 0, {}, nullptr, false);
  // Pixel 0 has red 1/9, so 0.2 × 0.5 + 0.5 / 9 is about 0.156. Were the shares divided only among
  // placements that hit the frame, the buffer's 0.2 would vanish.
  for (std::size_t i = 0; i < dst.size(); ++i)
    EXPECT_NEAR(dst[i], 0.2 * (1 - 0.5) + pic.P[i] * 0.5, 1e-6) << i;
}

TEST(PlaceTest, GradeRunsOnTheStraightColour) {
  text::Pic pic = text::NewPic(1, 1);
  pic.P = {0.2f, 0.1f, 0, 0.5f};  // straight (0.4, 0.2, 0) at half coverage
  GradeProg g;
  g.M[0][3] = 0.25;  // lifts red by a quarter
  const Xform x = XfOf(plain(), 1, 1, 1, 1);
  std::vector<float> dst(4, 0);
  Place(dst.data(), 1, 1, pic, {&x, 1}, 0, {}, &g, false);
  // Red is divided by alpha to 0.4, lifted to 0.65 and multiplied back to 0.325. Lifting the
  // premultiplied 0.2 directly would give 0.45.
  EXPECT_NEAR(dst[0], 0.65 * 0.5, 1e-6);
  EXPECT_NEAR(dst[1], 0.1, 1e-6);
  EXPECT_NEAR(dst[3], 0.5, 1e-6);
}

TEST(PlaceTest, FlatPlacementDrawsAsTheGeneralPathToTheBitAndNeedsNoClearing) {
  // A single flat placement takes a path of its own; the same placement
  // twice takes the general one and, each a half share of the same
  // samples, must give the same bits.
  text::Pic pic = text::NewPic(8, 6);
  for (int i = 0; i < 8 * 6; ++i) {
    // Pixels at multiples of 7 have no coverage and the others step through fifths up to 1. The
    // colours below are multiplied by the same a to stay premultiplied.
    const float a = i % 7 == 0 ? 0 : static_cast<float>(i % 5 + 1) / 5;
    pic.P[i * 4] = a * static_cast<float>(i) / 48;
    pic.P[i * 4 + 1] = a * 0.3f;
    pic.P[i * 4 + 2] = a * static_cast<float>((i * 13) % 48) / 48;
    pic.P[i * 4 + 3] = a;
  }
  pic.P[5 * 4 + 1] = -0.0f;  // a negative zero is drawn as +0 either way
  GradeProg lift;
  lift.M[0][3] = 0.25;
  struct Case {
    const char* name;
    Xform x;
    Window crop;
    double radius = 0;
    bool tile = false;
    const GradeProg* grade = nullptr;
  };
  const Case cases[] = {
      {"up 1.5", flat(18, 13.5, 9, 6.75)},
      {"same size", flat(12, 9, 6, 4.5)},
      {"pixel for pixel", flat(8, 6, 5, 4)},
      {"pixel for pixel, partly off the frame", flat(8, 6, 9, 2)},
      {"pixel for pixel, partly off the top left", flat(8, 6, 3, 2)},
      {"pixel for pixel, a crop edge inside", flat(8, 6, 5, 4), {0.3, 0.1, 0.9, 1}},
      {"pixel for pixel, tiled", flat(8, 6, 5, 4), {0.1, 0, 0.8, 1}, 0, true},
      {"pixel for pixel, rounded", flat(8, 6, 5, 4), {}, 0.3},
      {"pixel for pixel, graded", flat(8, 6, 5, 4), {}, 0, false, &lift},
      {"half a pixel right", flat(8, 6, 5.5, 4)},
      {"a hair off the grid", flat(8, 6, 5 + 1e-9, 4)},
      {"a hair larger", flat(8 * (1 + 1e-12), 6, 5, 4)},
      {"down, off centre", flat(5.3, 3.1, 2.2, 7.9)},
      {"partly off the frame", flat(14, 10, -1.5, 8.25)},
      {"cropped", flat(12, 9, 6, 4.5), {0.2, 0.1, 0.7, 0.95}},
      {"tiled", flat(4.5, 3, 5.1, 4.4), {0.1, 0, 0.8, 1}, 0, true},
      {"rounded", flat(11, 8, 6, 4.5), {}, 0.3},
      {"graded", flat(10, 7, 6.3, 4), {}, 0, false, &lift},
      {"turned", flat(9, 7, 6, 4.5, 30)},
  };
  for (const Case& c : cases) {
    std::vector<float> one(12 * 9 * 4), two;
    // A patterned, non-zero background, so that pixels with partial coverage show an error in how
    // the old value is kept.
    for (std::size_t i = 0; i < one.size(); ++i) one[i] = static_cast<float>(i % 11) / 20;
    two = one;
    Place(one.data(), 12, 9, pic, {&c.x, 1}, c.radius, c.crop, c.grade, c.tile);
    // Two half shares can match one whole share to the bit because halving a float and adding it
    // to itself again is exact outside the denormal range.
    const std::vector<Xform> twice{c.x, c.x};
    Place(two.data(), 12, 9, pic, twice, c.radius, c.crop, c.grade, c.tile);
    // Compared as bytes because float equality takes -0 and +0 as the same and never accepts a
    // NaN.
    EXPECT_EQ(0, std::memcmp(one.data(), two.data(), one.size() * sizeof(float))) << c.name;
    // Over a buffer that holds nothing yet, as over a cleared one.
    std::vector<float> cleared(one.size(), 0), fresh(one.size(), std::nanf(""));
    Place(cleared.data(), 12, 9, pic, {&c.x, 1}, c.radius, c.crop, c.grade, c.tile);
    // The fresh buffer holds NaN. Reading an old value would carry it into the result, and a pixel
    // left unwritten outside the picture would keep it.
    PlaceFresh(fresh.data(), 12, 9, pic, {&c.x, 1}, c.radius, c.crop, c.grade, c.tile);
    EXPECT_EQ(0, std::memcmp(cleared.data(), fresh.data(), one.size() * sizeof(float))) << c.name;
  }
}

TEST(PlaceTest, PlacingStraightOntoTheCanvasGivesTheBitsOfPlacingThenMixing) {
  // A frame-sized picture with pixels of no coverage, faint ones and a
  // negative zero. Placed pixel for pixel at 48 × 27, most columns and rows
  // read their pixel whole, but rounding leaves some a sliver of their
  // neighbour's, which must still be added.
  const int W = 48, H = 27;
  text::Pic pic = numbered(W, H);
  // Every fifth pixel gets a coverage of 0, 1/3, 2/3 or 1: pixel 5 gets 1/3, pixel 10 gets 2/3.
  // All four channels are scaled, so the picture stays premultiplied.
  for (int i = 0; i < W * H; i += 5) {
    const float a = static_cast<float>(i % 4) / 3;
    for (int ch = 0; ch < 4; ++ch) pic.P[i * 4 + ch] *= a;
  }
  pic.P[7 * 4 + 2] = -0.0f;
  GradeProg lift;
  lift.M[0][3] = 0.25;
  struct Case {
    const char* name;
    Xform x;
    Window crop;
    double radius = 0;
    const GradeProg* grade = nullptr;
    bool tile = false;
  };
  const Case cases[] = {
      {"pixel for pixel", flat(W, H, W / 2.0, H / 2.0)},
      {"a whole pixel left and down", flat(W, H, W / 2.0 - 1, H / 2.0 + 1)},
      {"half a pixel right", flat(W, H, W / 2.0 + 0.5, H / 2.0)},
      {"scaled", flat(W * 0.7, H * 0.7, W / 2.0, H / 3.0)},
      {"a crop edge inside", flat(W, H, W / 2.0, H / 2.0), {0.13, 0.2, 0.9, 1}},
      {"rounded", flat(W, H, W / 2.0, H / 2.0), {}, 0.2},
      {"graded", flat(W, H, W / 2.0, H / 2.0), {}, 0, &lift},
      {"tiled", flat(W * 0.4, H * 0.4, 3, 5), {}, 0, nullptr, true},
      {"off the frame", flat(W, H, -5 * W, H / 2.0)},
  };
  for (const Case& c : cases)
    for (const char* blend : {"normal", "screen", "multiply", "difference"})
      for (const auto& [s, fresh] : {std::pair{1.0f, true}, {1.0f, false}, {0.6f, false}}) {
        engine::Clip clip;
        clip.layer = engine::Layer{.blend = blend};
        std::vector<float> canvas(std::size_t(W) * H * 3);
        for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<float>(i % 9) / 8;
        std::vector<float> straight = canvas, buf(std::size_t(W) * H * 4, std::nanf(""));
        // Only the direct route's canvas is spoiled; the one for Mix keeps its pattern, which a
        // fresh mix must ignore. PlaceMixed has to write the whole canvas, even in the case that
        // lies off the frame.
        if (fresh) std::fill(straight.begin(), straight.end(), std::nanf(""));
        PlaceFresh(buf.data(), W, H, pic, {&c.x, 1}, c.radius, c.crop, c.grade, c.tile);
        Mix(canvas, {}, buf, W, H, clip, s, fresh);
        // ModeOf(clip) takes the blend number from the same clip Mix was given, so the two routes
        // cannot drift apart in mode.
        ASSERT_TRUE(PlaceMixed(straight, W, H, pic, {&c.x, 1}, c.radius, c.crop, c.grade, c.tile,
                               ModeOf(clip), s, fresh));
        EXPECT_EQ(0, std::memcmp(canvas.data(), straight.data(), canvas.size() * sizeof(float)))
            << c.name << " " << blend << " at " << s << (fresh ? " fresh" : "");
      }
  // Turned pictures and motion samples are placed through the buffer.
  std::vector<float> canvas(std::size_t(W) * H * 3, 0.5f);
  const Xform turned = flat(W, H, W / 2.0, H / 2.0, 30), x = flat(W, H, W / 2.0, H / 2.0);
  EXPECT_FALSE(PlaceMixed(canvas, W, H, pic, {&turned, 1}, 0, {}, nullptr, false, 0, 1, false));
  const std::vector<Xform> twice{x, x};
  EXPECT_FALSE(PlaceMixed(canvas, W, H, pic, twice, 0, {}, nullptr, false, 0, 1, false));
  // The refusals must come before any drawing, so that a caller can fall back to the buffer with
  // the canvas as it was.
  EXPECT_EQ(canvas, std::vector<float>(canvas.size(), 0.5f));
}

// Rgba bytes with straight alpha from none to whole, and the float
// picture the decoder makes of them.
struct Decoded {
  int w, h;
  std::vector<uint8_t> rgba;
  text::Pic pic;
};
Decoded decoded(int w, int h, int seed) {
  // The picture starts empty and is filled by Premult below, once the bytes are there.
  Decoded d{w, h, std::vector<uint8_t>(std::size_t(w) * h * 4), {}};
  for (int i = 0; i < w * h; ++i) {
    uint8_t* p = &d.rgba[std::size_t(i) * 4];
    p[0] = uint8_t(i * 7 + seed);
    p[1] = uint8_t(i * 13 + seed * 31);
    p[2] = uint8_t((i ^ seed) * 3);
    // The test for 5 comes first, so pixel 35 is opaque although 7 divides it too. Pixels without
    // coverage keep their colour bytes, as straight alpha allows, and that colour must not show in
    // the drawing.
    p[3] = i % 5 == 0 ? 255 : i % 7 == 0 ? 0 : uint8_t(i * 37 + seed);
  }
  render::Premult(d.rgba, d.pic, w, h);
  return d;
}

// Packs canvas pixels as their floats' own bytes.
const RowPacker kAsFloats{[](std::span<const float> canvas, std::span<uint8_t> out) {
                            // Copies as many bytes as the span it is given holds, so it works on a
                            // band of any number of rows. A pixel takes 12 bytes, which must agree
                            // with the size stated below.
                            std::memcpy(out.data(), canvas.data(), canvas.size_bytes());
                          },
                          int(3 * sizeof(float))};

TEST(PlaceTest, BytesAndBandsDrawTheBitsOfFloatPicturesLayerByLayer) {
  // 45 rows: bands of a few rows, split over the workers where they fall.
  const int W = 48, H = 45;
  const Decoded full = decoded(W, H, 1), half = decoded(W / 2, 23, 2), odd = decoded(31, 17, 3);
  GradeProg lift;
  lift.M[0][3] = 0.25;
  struct Layer {
    const char* name;
    const Decoded* pic;
    Xform x;
    const char* blend = "normal";
    float s = 1;
    Window crop;
    double radius = 0;
    const GradeProg* grade = nullptr;
    bool tile = false;
  };
  const Layer layers[] = {
      {"pixel for pixel", &full, flat(W, H, W / 2.0, H / 2.0)},
      {"screen at 0.6, half a pixel right", &full, flat(W, H, W / 2.0 + 0.5, H / 2.0), "screen",
       0.6f},
      {"a half-size picture in picture", &half, flat(W / 2.0, H / 2.0, W * 0.7, H * 0.3),
       "multiply"},
      {"scaled up and cropped",
       &odd,
       flat(W * 1.3, H * 0.9, W / 2.0, H / 2.0),
       "difference",
       0.85f,
       {0.1, 0.2, 0.8, 0.9}},
      {"rounded and graded",
       &half,
       flat(W * 0.6, H * 0.6, W / 3.0, H / 2.0),
       "normal",
       0.5f,
       {},
       0.3,
       &lift},
      {"tiled",
       &odd,
       flat(W * 0.3, H * 0.3, 5, 7),
       "screen",
       1,
       {0.1, 0, 0.9, 1},
       0,
       nullptr,
       true},
      {"off the frame", &full, flat(W, H, -3.0 * W, H / 2.0)},
  };
  // The result owns nothing: pic refers to the layer's picture or bytes and xs points at l.x. The
  // layer passed in must therefore outlive the Banded, which is why callers loop over layers by
  // reference.
  auto banded = [](const Layer& l, bool bytes) {
    return Banded{.pic = bytes ? Texels(l.pic->rgba, l.pic->w, l.pic->h) : Texels(l.pic->pic),
                  .xs = {&l.x, 1},
                  .radius = l.radius,
                  .crop = l.crop,
                  .grade = l.grade,
                  .tile = l.tile,
                  .mode = BlendMode(l.blend),
                  .strength = l.s};
  };
  // Each layer alone and turned, from the bytes into the layer buffer.
  for (const Layer& l : layers)
    for (double rot : {0.0, 30.0}) {
      // A copy, so that setting the turn leaves the shared layer flat for the band tests further
      // down.
      Xform x = l.x;
      x.Rot = rot;
      std::vector<float> floats(std::size_t(W) * H * 4, std::nanf("")), bytes = floats;
      PlaceFresh(floats.data(), W, H, l.pic->pic, {&x, 1}, l.radius, l.crop, l.grade, l.tile);
      PlaceFresh(bytes.data(), W, H, Texels(l.pic->rgba, l.pic->w, l.pic->h), {&x, 1}, l.radius,
                 l.crop, l.grade, l.tile);
      EXPECT_EQ(0, std::memcmp(floats.data(), bytes.data(), floats.size() * sizeof(float)))
          << l.name << " turned " << rot;
    }
  // Frames of the layers from the first, of each layer alone, and of the
  // last two: band by band against placing and mixing one layer at a time.
  std::vector<std::vector<Layer>> frames;
  // Stacks of one to seven layers, so that each layer is also drawn over what those before it
  // left.
  for (std::size_t n = 1; n <= std::size(layers); ++n)
    frames.emplace_back(std::begin(layers), std::begin(layers) + std::ptrdiff_t(n));
  for (const Layer& l : layers) frames.push_back({l});
  // The first layer here lies off the frame and touches no pixel, yet it is the one that starts
  // the canvas afresh. The picture drawn after it must not meet NaN.
  frames.push_back({layers[std::size(layers) - 1], layers[2]});
  for (const std::vector<Layer>& frame : frames) {
    std::string names;
    std::vector<float> want(std::size_t(W) * H * 3, std::nanf(""));
    std::vector<float> buf(std::size_t(W) * H * 4);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const Layer& l = frame[i];
      names += std::string(l.name) + "; ";
      // The reference is made from the float pictures alone. Both rounds below, from floats and
      // from bytes, are compared with it.
      PlaceFresh(buf.data(), W, H, l.pic->pic, {&l.x, 1}, l.radius, l.crop, l.grade, l.tile);
      engine::Clip clip;
      clip.layer = engine::Layer{.blend = l.blend};
      // Only the first layer mixes as fresh; that wipes the NaN the canvas was filled with, and
      // the later layers build on the result.
      Mix(want, {}, buf, W, H, clip, l.s, i == 0);
    }
    for (bool bytes : {false, true}) {
      std::vector<Banded> bands;
      for (const Layer& l : frame) bands.push_back(banded(l, bytes));
      std::vector<float> got(want.size(), std::nanf(""));
      ASSERT_TRUE(PlaceBands(got, W, H, bands)) << names;
      EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(float)))
          << names << (bytes ? "from bytes" : "from floats");
      // Packed band by band as the floats' own bytes: the canvas again.
      std::vector<uint8_t> packed(want.size() * sizeof(float), 0xaa);
      ASSERT_TRUE(PackBands(packed, kAsFloats, W, H, bands)) << names;
      EXPECT_EQ(0, std::memcmp(want.data(), packed.data(), packed.size()))
          << names << (bytes ? "packed from bytes" : "packed from floats");
    }
  }
  // A turned layer or motion samples take the layer buffer; so does a frame
  // with nothing to draw.
  std::vector<float> canvas(std::size_t(W) * H * 3, 0.5f);
  const Xform turned = flat(W, H, W / 2.0, H / 2.0, 30), x = flat(W, H, W / 2.0, H / 2.0);
  const std::vector<Xform> twice{x, x};
  std::vector<Banded> bands{banded(layers[0], true), banded(layers[0], true)};
  // The first layer could be drawn in bands and only the second cannot. The untouched canvas
  // checked below shows that all the layers are looked at before any is drawn.
  bands[1].xs = {&turned, 1};
  EXPECT_FALSE(PlaceBands(canvas, W, H, bands));
  bands[1].xs = twice;
  EXPECT_FALSE(PlaceBands(canvas, W, H, bands));
  EXPECT_FALSE(PlaceBands(canvas, W, H, {}));
  EXPECT_EQ(canvas, std::vector<float>(canvas.size(), 0.5f));
  std::vector<uint8_t> packed(canvas.size() * sizeof(float), 0xaa);
  EXPECT_FALSE(PackBands(packed, kAsFloats, W, H, bands));
  // What is left is one flat layer that bands accept, so the two refusals that follow come from
  // the output being a byte short and from a packer with no function.
  bands.pop_back();
  EXPECT_FALSE(PackBands(std::span(packed).first(packed.size() - 1), kAsFloats, W, H, bands));
  EXPECT_FALSE(PackBands(packed, {}, W, H, bands));
  EXPECT_EQ(packed, std::vector<uint8_t>(packed.size(), 0xaa));
}

TEST(PlaceTest, APictureLandingPixelForPixelGivesItsOwnBytesBack) {
  // At these sizes rounding leaves some taps a sliver of their neighbour's
  // weight; the bytes of an opaque picture come back all the same.
  for (const auto& [W, H] : {std::pair{48, 27}, {64, 36}, {1920, 1080}, {1281, 721}}) {
    const size_t n = size_t(W) * size_t(H);
    std::vector<uint8_t> rgba(n * 4), want(n * 3), got(n * 3);
    for (size_t i = 0; i < n; ++i) {
      // Since 7 and 256 share no factor, i × 7 passes through all 256 byte values in 256 pixels.
      // Even the smallest size, with 1296 pixels, tries each value in each channel.
      for (int ch = 0; ch < 3; ++ch) rgba[i * 4 + ch] = uint8_t((i * 7 + size_t(ch) * 85) % 256);
      rgba[i * 4 + 3] = 255;
    }
    text::Pic pic;
    render::Premult(rgba, pic, W, H);
    const Xform x = XfOf(plain(), W, H, W, H);
    ASSERT_TRUE(PixelForPixel({&x, 1}, W, H, W, H, {}, false)) << W << "x" << H;
    std::vector<float> canvas(n * 3);
    ASSERT_TRUE(PlaceMixed(canvas, W, H, pic, {&x, 1}, 0, {}, nullptr, false, 0, 1, true));
    // One route goes from bytes to floats, through the placement and back to bytes; the other
    // takes the colour bytes straight from rgba. Equal results mean the first may be replaced by
    // the second when PixelForPixel holds and the picture is opaque.
    render::RGB24(canvas, want);
    ASSERT_TRUE(render::OpaqueRGB24(rgba, W, H, got));
    EXPECT_EQ(want, got) << W << "x" << H;
    // A pixel that is not opaque is not its bytes again.
    rgba[n / 2 * 4 + 3] = 254;
    EXPECT_FALSE(render::OpaqueRGB24(rgba, W, H, got));
    // Made opaque again so that the next refusal can only come from the output, which is one byte
    // short.
    rgba[n / 2 * 4 + 3] = 255;
    EXPECT_FALSE(render::OpaqueRGB24(rgba, W, H, std::span(got).first(n * 3 - 1)));
  }
  const int W = 48, H = 27;
  // W and H are constants known at compile time, which is what lets a struct inside the function
  // use them as default member values.
  struct Case {
    const char* name;
    Xform x;
    Window crop;
    int pw = W, ph = H;
    bool tile = false;
  };
  // Each case breaks one condition and leaves the rest as in a match. The smaller picture is still
  // placed at the frame's size, so only the 24 × 13 picture size gives it away.
  const Case cases[] = {
      {"a whole pixel over", flat(W, H, W / 2.0 + 1, H / 2.0)},
      {"half a pixel down", flat(W, H, W / 2.0, H / 2.0 + 0.5)},
      {"scaled a little", flat(W * 0.999, H * 0.999, W / 2.0, H / 2.0)},
      {"turned", flat(W, H, W / 2.0, H / 2.0, 0.01)},
      {"cropped", flat(W, H, W / 2.0, H / 2.0), {0.1, 0, 1, 1}},
      {"tiled", flat(W, H, W / 2.0, H / 2.0), {}, W, H, true},
      {"a smaller picture", flat(W, H, W / 2.0, H / 2.0), {}, W / 2, H / 2},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(PixelForPixel({&c.x, 1}, W, H, c.pw, c.ph, c.crop, c.tile)) << c.name;
}

}  // namespace
}  // namespace tulvo::picture
