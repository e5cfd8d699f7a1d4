/*
 * Runs the place pass and the under pass on pictures of a few pixels and compares the floats read
 * back with values worked out by hand. A test describes its input as a PlaceRun; runPlace
 * completes it, fills the engine's slots, records and submits one pass, and returns the layer
 * buffer, which is both what the pass draws over and its output. The slots are refilled on each
 * call, so no place case depends on what an earlier one left there.
 */
#include "gpu/src/engine/placement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gpu/src/engine/engine_test.h"

namespace tulvo::gpu {
namespace {

using testing::expectNear;
using testing::filled;
using testing::readBack;
using testing::testEngine;

// The tests fill this by position, so a new field belongs at the end. Pictures and layers hold
// four floats a pixel, colour already multiplied by alpha.
struct PlaceRun {
  std::uint32_t W, H, pw, ph;
  std::vector<float> pic;
  std::vector<Xf> xs;
  Place pl{};  // size, pic and, when empty, rect are filled in
  std::vector<float> lay{};
  // Three tables of 1025 samples, one channel after another: the last samples sit at 1024, 2049
  // and 3074.
  std::vector<float> curve = std::vector<float>(3 * 1025, 0);
  std::vector<float> lut = std::vector<float>(4, 0);
  std::vector<float> mask = std::vector<float>(4, 0);
};

std::vector<float> runPlace(PlaceRun r) {
  RenderEngine& engine = testEngine();
  r.pl.size[0] = r.W;
  r.pl.size[1] = r.H;
  r.pl.pic[0] = r.pw;
  r.pl.pic[1] = r.ph;
  // An all-zero rect stands for the whole canvas, so a case can't ask for {0, 0, 0, 0} itself.
  if (r.pl.rect == UVec4{}) r.pl.rect = {0, 0, r.W, r.H};
  if (r.lay.empty()) r.lay.assign(r.W * r.H * 4, 0);
  const GpuBuffer& pic = filled(engine, Slot::pic, r.pic);
  const GpuBuffer& lay = filled(engine, Slot::layer, r.lay);
  const GpuBuffer& curve = filled(engine, Slot::curve, r.curve);
  const GpuBuffer& lut = filled(engine, Slot::lut, r.lut);
  const GpuBuffer& mask = filled(engine, Slot::mask, r.mask);
  Recording rec = engine.Record();
  engine.place_pass(rec, r.pl, r.xs, pic, lay, curve, lut, mask);
  engine.Submit(rec);
  return readBack<float>(engine, lay, r.W * r.H * 4);
}

// A w × h box centred on the canvas point, upright.
Xf box(float w, float h, float cx, float cy) { return PlacementOf(w, h, cx, cy, 0); }

const std::vector<float> white = {1, 1, 1, 1};
const std::vector<float> orange = {0.8f, 0.4f, 0.2f, 1};
// Four distinct opaque pixels of a 2 × 2 picture.
const std::vector<float> quad = {0.1f, 0, 0, 1, 0.2f, 0, 0, 1, 0.3f, 0, 0, 1, 0.4f, 0, 0, 1};

std::vector<float> times(std::vector<float> v, float k) {
  for (float& x : v) x *= k;
  return v;
}

TEST(Place, SamplesThroughPlacements) {
  const Xf away = box(1, 1, 100, 100);
  std::array<float, 9> identity2 = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1};  // canvas 2 × 2 to (u, v)
  // The third component comes out as −1, so this placement draws nothing yet still counts as one
  // of n = 2.
  std::array<float, 9> behind = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, -1};
  struct Case {
    const char* name;
    PlaceRun run;
    std::vector<float> want;
  };
  // The over case, worked: red 0.4 + 0 × 0.5 = 0.4, blue 0 + 0.5 × 0.5 = 0.25, alpha 0.5 + 0.5 ×
  // 0.5 = 0.75; the mask's 0.5 then halves them to 0.2, 0.125 and 0.375.
  const Case cases[] = {
      {"an upright box copies the picture", {2, 2, 2, 2, quad, {box(2, 2, 1, 1)}}, quad},
      // 90° clockwise: the picture's bottom-left lands top-left.
      {"rotation",
       {2, 2, 2, 2, quad, {PlacementOf(2, 2, 1, 1, 90)}},
       {0.3f, 0, 0, 1, 0.1f, 0, 0, 1, 0.4f, 0, 0, 1, 0.2f, 0, 0, 1}},
      {"one of two placements covers: half its colour and alpha",
       {1, 1, 1, 1, orange, {box(1, 1, 0.5f, 0.5f), away}},
       times(orange, 0.5f)},
      {"a homography behind the eye counts in the 1/n",
       {2,
        2,
        2,
        2,
        quad,
        {PlacementOf(0, 0, 0, 0, 0, &identity2), PlacementOf(0, 0, 0, 0, 0, &behind)}},
       times(quad, 0.5f)},
      // u = 0 samples at px = −0.5: the tap outside adds nothing.
      {"the outermost pixels fade over one pixel",
       {1, 1, 1, 1, white, {box(1, 1, 1, 0.5f)}},
       times(white, 0.5f)},
      {"rect offsets the grid and bounds it",
       {2,
        1,
        2,
        1,
        {0.5f, 0, 0, 1, 0, 0.5f, 0, 1},
        {box(2, 1, 1, 0.5f)},
        Place{.rect = {1, 0, 2, 1}},
        {9, 9, 9, 9, 9, 9, 9, 9}},
       {9, 9, 9, 9, 0, 0.5f, 0, 1}},
      {"over what the buffer holds, then by the mask",
       {1,
        1,
        1,
        1,
        {0.4f, 0, 0, 0.5f},
        {box(1, 1, 0.5f, 0.5f)},
        Place{.masked = 1},
        {0, 0, 0.5f, 0.5f},
        std::vector<float>(3 * 1025, 0),
        {0, 0, 0, 0},
        {0.5f, 0, 0, 0}},
       {0.2f, 0, 0.125f, 0.375f}},
      {"a missed pixel keeps its value without maskall",
       {1,
        1,
        1,
        1,
        white,
        {away},
        Place{.masked = 1},
        {0.2f, 0.2f, 0.2f, 0.4f},
        std::vector<float>(3 * 1025, 0),
        {0, 0, 0, 0},
        {0.5f, 0, 0, 0}},
       {0.2f, 0.2f, 0.2f, 0.4f}},
      {"a missed pixel is masked with maskall",
       {1,
        1,
        1,
        1,
        white,
        {away},
        Place{.masked = 1, .maskall = 1},
        {0.2f, 0.2f, 0.2f, 0.4f},
        std::vector<float>(3 * 1025, 0),
        {0, 0, 0, 0},
        {0.5f, 0, 0, 0}},
       {0.1f, 0.1f, 0.1f, 0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(runPlace(c.run), c.want, 1e-5f);
  }
}

// The first place has an area but gets no placement; the other two get a placement that would
// cover the pixel but a rect of no width or no height. The held values are non-zero, so a stray
// clear would show as well as a stray draw.
TEST(Place, NothingIsRecordedWithoutPlacementsOrArea) {
  const std::vector<float> held = {0.1f, 0.2f, 0.3f, 0.4f};
  for (Place pl :
       {Place{.rect = {0, 0, 1, 1}}, Place{.rect = {1, 0, 1, 1}}, Place{.rect = {0, 1, 1, 1}}}) {
    bool area = pl.rect[0] < pl.rect[2] && pl.rect[1] < pl.rect[3];
    std::vector<Xf> xs;
    if (!area) xs.push_back(box(1, 1, 0.5f, 0.5f));
    expectNear(runPlace({1, 1, 1, 1, white, xs, pl, held}), held);
  }
}

TEST(Place, OnlyTheFirst32PlacementsCount) {
  // 32 placements that miss and a 33rd that covers: nothing is drawn.
  std::vector<Xf> xs(32, box(1, 1, 100, 100));
  // Were it averaged in, the white pixel would come out near 1/33, about 0.03.
  xs.push_back(box(1, 1, 0.5f, 0.5f));
  expectNear(runPlace({1, 1, 1, 1, white, xs}), {0, 0, 0, 0});
}

// The window is 0.5 wide and repeats mirrored, so the pattern's period is 1: 1.3 lies 1.05 past
// the left edge, 0.05 into a forward copy, giving 0.3. At 0.7 the sample sits at 0.7 × 10 − 0.5 =
// 6.5, halfway between reds 0.6 and 0.7, hence 0.65.
TEST(Place, MirrorTilesTheCropWindow) {
  // A 10-pixel row whose red is x / 10; crop (0.25, 0, 0.75, 1), tiled.
  std::vector<float> row;
  for (int x = 0; x < 10; ++x) row.insert(row.end(), {x / 10.0f, 0, 0, 1});
  struct Case {
    float u, red;  // where the canvas pixel maps, and the red sampled
  };
  // 0.8 → 0.7 (pixels 6 and 7), 1.3 → 0.3 (2 and 3), −0.3 → 0.7, −0.8 → 0.3.
  for (Case c : {Case{0.8f, 0.65f}, Case{1.3f, 0.25f}, Case{-0.3f, 0.65f}, Case{-0.8f, 0.25f}}) {
    SCOPED_TRACE(c.u);
    Place pl{.crop = {0.25f, 0, 0.75f, 1}, .tile = 1};
    // A unit box centred at 1 − u has its left edge at 0.5 − u, so the pixel centre at 0.5 lands
    // on u.
    auto got = runPlace({1, 1, 10, 1, row, {box(1, 1, 1.0f - c.u, 0.5f)}, pl});
    EXPECT_NEAR(got[0], c.red, 1e-4f);
    EXPECT_NEAR(got[3], 1, 1e-5f);
  }
  // Untiled, the same point outside the window draws nothing.
  auto untiled =
      runPlace({1, 1, 10, 1, row, {box(1, 1, 0.2f, 0.5f)}, Place{.crop = {0.25f, 0, 0.75f, 1}}});
  EXPECT_EQ(untiled[3], 0.0f);
}

TEST(Place, RoundsTheCorners) {
  const std::vector<float> pic(8 * 8 * 4, 1.0f);
  auto alphaAt = [](const std::vector<float>& lay, int x, int y) {
    return lay[(y * 8 + x) * 4 + 3];
  };
  auto round = runPlace({8, 8, 8, 8, pic, {box(8, 8, 4, 4)}, Place{.round = 0.5f}});
  // r = 4: the corner pixel lies outside the disc, (1, 0) on its edge, (3, 3) inside.
  EXPECT_EQ(alphaAt(round, 0, 0), 0.0f);
  // The arc's centre is (4, 4) and this pixel's is (1.5, 0.5), so the distance is √(2.5² + 3.5²) =
  // √18.5 ≈ 4.30 and the coverage about 0.20. The corner pixel gives 4 − 4.95 + 0.5, below 0 and
  // clamped.
  EXPECT_NEAR(alphaAt(round, 1, 0), 4 - std::sqrt(18.5f) + 0.5f, 1e-4f);
  EXPECT_NEAR(round[(0 * 8 + 1) * 4], alphaAt(round, 1, 0), 1e-6f);  // colour scaled alike
  EXPECT_EQ(alphaAt(round, 3, 3), 1.0f);
  auto square = runPlace({8, 8, 8, 8, pic, {box(8, 8, 4, 4)}});
  EXPECT_EQ(alphaAt(square, 0, 0), 1.0f);
}

// Grading works on colour divided by alpha and multiplies it back: halfWhite becomes 1, the red
// curve gives 0.9, and 0.9 × 0.5 = 0.45 is stored.
TEST(Place, GradesTheStraightColour) {
  std::vector<float> curve(3 * 1025, 0);
  curve[1024] = 0.9f;
  curve[2049] = 0.8f;
  curve[3074] = 0.7f;
  std::vector<float> lut(8 * 3, 0);
  lut[7 * 3] = 0.5f;  // only the grid point (1, 1, 1) is not black
  lut[7 * 3 + 1] = 0.6f;
  lut[7 * 3 + 2] = 0.7f;
  const Place identity{.graded = 1, .m0 = {1, 0, 0, 0}, .m1 = {0, 1, 0, 0}, .m2 = {0, 0, 1, 0}};
  const std::vector<float> halfWhite = {0.5f, 0.5f, 0.5f, 0.5f};
  struct Case {
    const char* name;
    Place pl;
    std::vector<float> pixel, want;
  };
  Place curved = identity;
  curved.curved = 1;
  Place luted = identity;
  luted.luted = 1;
  luted.lutn = 2;
  Place lutOff = luted;
  lutOff.lutmix = 0;
  Place wheels = identity;
  wheels.wheels = 1;
  // Red: 0.3 × 2 = 0.6, and the lift adds 0.1 of the 0.4 left to 1, giving 0.64. Green then takes
  // the square root through its gamma of 1, giving 0.8; blue reaches 3 and is clamped to 1.
  wheels.gain = {2, 2, 10, 0};
  wheels.lift = {0.1f, 0.1f, 0, 0};
  wheels.gamma = {0, 1, 0, 0};
  Place matrix{.graded = 1, .m0 = {0, 1, 0, 0}, .m1 = {0, 0, 0, 0.25f}, .m2 = {2, 0, 0, 0}};
  const Case cases[] = {
      {"a curve at exactly 1 reads its last sample", curved, halfWhite, {0.45f, 0.4f, 0.35f, 0.5f}},
      {"a LUT at 1 reads its last grid point", luted, halfWhite, {0.25f, 0.3f, 0.35f, 0.5f}},
      {"lutmix 0 leaves the colour", lutOff, halfWhite, halfWhite},
      {"wheels", wheels, {0.3f, 0.3f, 0.3f, 1}, {0.64f, 0.8f, 1, 1}},
      {"matrix rows with offsets, clamped", matrix, {0.6f, 0.2f, 0, 1}, {0.2f, 0.25f, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceRun run{1, 1, 1, 1, c.pixel, {box(1, 1, 0.5f, 0.5f)}, c.pl};
    // The tables go in for every case, so the wheels and matrix cases also show that they are
    // ignored unless asked for.
    run.curve = curve;
    run.lut = lut;
    expectNear(runPlace(run), c.want, 1e-5f);
  }
}

// The canvas has three floats a pixel and the cover one, while the picture gets four. Uncovered,
// alpha is 1; covered, colour is multiplied by the cover, which also becomes alpha: 0.2 × 0.5 =
// 0.1 with alpha 0.5.
TEST(Under, TurnsTheCanvasIntoAPicture) {
  RenderEngine& engine = testEngine();
  const GpuBuffer& canvas =
      filled(engine, Slot::canvas, std::vector<float>{0.2f, 0.4f, 0.6f, 1, 0.5f, 0});
  const GpuBuffer& cover = filled(engine, Slot::cover, std::vector<float>{0.5f, 0});
  for (std::uint32_t covered : {0u, 1u}) {
    Recording rec = engine.Record();
    ASSERT_TRUE(UnderPass(engine, rec, Under{.w = 2, .h = 1, .covered = covered}, canvas, cover));
    engine.Submit(rec);
    auto pic = readBack<float>(engine, engine.SlotState(Slot::pic).buffer(), 8);
    if (covered == 0) {
      expectNear(pic, {0.2f, 0.4f, 0.6f, 1, 1, 0.5f, 0, 1});
    } else {
      expectNear(pic, {0.1f, 0.2f, 0.3f, 0.5f, 0, 0, 0, 0});
    }
  }
}

}  // namespace
}  // namespace tulvo::gpu
