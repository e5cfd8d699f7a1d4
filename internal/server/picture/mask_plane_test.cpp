/*
 * Draws small rectangles into an 8 × 8 frame and compares the coverage with a rule worked out by
 * hand for each pixel. The tests go through mode combining, keyed values, placement and feathering
 * in turn, and the last one checks that the cache gives the same plane as a fresh draw while
 * drawing only when something changed.
 */
#include "internal/server/picture/mask_plane.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tulvo::picture {
namespace {

// An 8 × 8 frame that the picture fills.
constexpr int kSide = 8;
const core::Xform kFull{.W = kSide, .H = kSide, .Cx = kSide / 2.0, .Cy = kSide / 2.0};

// x and y are the centre, in parts of the picture. Opacity isn't given, so these masks count as
// fully opaque.
engine::Mask rect(double x, double y, double w, double h, std::string mode = "") {
  return {.shape = "rect", .x = x, .y = y, .w = w, .h = h, .mode = std::move(mode)};
}
// Centre 0.25 and width 0.5 span 0 to 0.5, which is columns 0 to 3 of 8.
const engine::Mask kLeft = rect(0.25, 0.5, 0.5, 1);
const engine::Mask kTop = rect(0.5, 0.25, 1, 0.5);

// The plane against a rule of pixel x, y.
void expectPlane(const std::vector<float>& plane, const std::function<float(int, int)>& want,
                 const std::string& what) {
  // A wrong size ends the helper here, before the loop could read past the plane.
  ASSERT_EQ(plane.size(), std::size_t{kSide * kSide}) << what;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      EXPECT_NEAR(plane[y * kSide + x], want(x, y), 1e-4) << what << " at " << x << "," << y;
}

// The left and top halves overlap in one quarter only, so adding, subtracting and intersecting
// each leave a different area.
TEST(MaskPlaneTest, MasksCombineByTheirModes) {
  engine::Mask invertedLeft = kLeft;
  invertedLeft.invert = true;
  engine::Mask halfTop = kTop;
  halfTop.opacity = 0.5;
  struct Case {
    const char* what;
    std::vector<engine::Mask> masks;
    std::function<float(int, int)> want;
  };
  const std::vector<Case> cases{
      {"none", {}, [](int, int) { return 0.0f; }},
      {"one", {kLeft}, [](int x, int) { return x < 4 ? 1.0f : 0.0f; }},
      {"added", {kLeft, kTop}, [](int x, int y) { return x < 4 || y < 4 ? 1.0f : 0.0f; }},
      {"subtracted: the bottom left quarter",
       {kLeft, rect(0.5, 0.25, 1, 0.5, "subtract")},
       [](int x, int y) { return x < 4 && y >= 4 ? 1.0f : 0.0f; }},
      {"a single subtract",
       {rect(0.5, 0.25, 1, 0.5, "subtract")},
       [](int, int y) { return y < 4 ? 0.0f : 1.0f; }},
      {"intersected: the top left quarter",
       {kLeft, rect(0.5, 0.25, 1, 0.5, "intersect")},
       [](int x, int y) { return x < 4 && y < 4 ? 1.0f : 0.0f; }},
      {"a first intersect adds",
       {rect(0.5, 0.25, 1, 0.5, "intersect")},
       [](int, int y) { return y < 4 ? 1.0f : 0.0f; }},
      {"inverted", {invertedLeft}, [](int x, int) { return x < 4 ? 0.0f : 1.0f; }},
      {"half opacity", {halfTop}, [](int, int y) { return y < 4 ? 0.5f : 0.0f; }},
  };
  // Stays empty, as keyed is false and the values come from the masks alone.
  engine::Clip clip;
  for (const Case& c : cases)
    expectPlane(MaskPlane(c.masks, clip, kFull, kSide, kSide, false, 0, 1), c.want, c.what);
}

TEST(MaskPlaneTest, KeysApplyOnlyWhenAsked) {
  engine::Clip clip;
  clip.masks = {kLeft};  // stored opacity 0: fully opaque
  // The 0 in the name is the mask's index. A single key at frame 0 still holds at frame 3, where
  // the planes are drawn.
  clip.anim["mask0.opacity"] = {{.f = 0, .v = 0.5}};
  clip.anim["mask0.x"] = {{.f = 0, .v = 0.75}};  // moved to the right half
  auto keyed = [](int x, int) { return x >= 4 ? 0.5f : 0.0f; };
  auto stored = [](int x, int) { return x < 4 ? 1.0f : 0.0f; };
  expectPlane(MaskPlane(clip.masks, clip, kFull, kSide, kSide, true, 3, 1), keyed, "keyed");
  expectPlane(MaskPlane(clip.masks, clip, kFull, kSide, kSide, false, 3, 1), stored, "stored");

  clip.anim["mask0.opacity"] = {{.f = 0, .v = 0}};  // a keyed 0 over a stored 0 is still unset
  // Without this key the outline is back on the left half, so the stored rule fits the keyed plane
  // too.
  clip.anim.erase("mask0.x");
  expectPlane(MaskPlane(clip.masks, clip, kFull, kSide, kSide, true, 3, 1), stored, "keyed 0");
}

TEST(MaskPlaneTest, ThePlacementCarriesTheOutline) {
  // The whole picture, placed at half size in the middle of the frame.
  const core::Xform half{.W = 4, .H = 4, .Cx = 4, .Cy = 4};
  // 4 pixels wide around 4 runs from 2 to 6, hence columns and rows 2 to 5.
  expectPlane(
      MaskPlane(std::vector{rect(0.5, 0.5, 1, 1)}, {}, half, kSide, kSide, false, 0, 1),
      [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? 1.0f : 0.0f; }, "half size");

  // A placement that is not a number covers nothing, so the inverted mask
  // covers everything.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The width alone makes the points' x not finite. The outline is then left out, and inverting
  // its 0 gives 1 everywhere.
  const core::Xform broken{.W = nan, .H = 4, .Cx = 4, .Cy = 4};
  engine::Mask inverted = rect(0.5, 0.5, 1, 1);
  inverted.invert = true;
  expectPlane(
      MaskPlane(std::vector{inverted}, {}, broken, kSide, kSide, false, 0, 1),
      [](int, int) { return 1.0f; }, "not a number");
}

TEST(MaskPlaneTest, FeatherSoftensTheEdge) {
  engine::Mask soft = kLeft;
  // 0.125 of the 8 rows is 1 pixel.
  soft.feather = 0.125;  // sigma of one pixel
  const std::vector<float> plane =
      MaskPlane(std::vector{soft}, {}, kFull, kSide, kSide, false, 0, 1);
  // Columns 3 and 4 lie on either side of the edge at x = 4. A blurred edge passes through 0.5
  // there, so the inner pixel must stay above it and the outer one below.
  const float in = plane[4 * kSide + 3], out = plane[4 * kSide + 4];
  EXPECT_GT(in, 0.5f);
  EXPECT_LT(in, 1.0f);
  EXPECT_GT(out, 0.0f);
  EXPECT_LT(out, 0.5f);
  EXPECT_NEAR(plane[4 * kSide], 1, 1e-4);  // the edge of the frame repeats
}

TEST(MaskPlaneTest, AKeptPlaneIsDrawnAgainOnlyWhenItsMasksChange) {
  engine::Clip clip;
  clip.masks = {kLeft};
  clip.anim["mask0.x"] = {{.f = 0, .v = 0.25}, {.f = 4, .v = 0.75}};  // held after frame 4
  MaskCache cache;
  struct Step {
    int f, side;
    bool again;  // drawn again rather than the kept plane
  };
  const float* kept = nullptr;
  // Frame 2 lies between the keys, so the outline has moved. Frames 5 and 7 both hold 0.75, so the
  // plane is kept although the frame number differs. The last step changes only the size.
  for (const Step& s : {Step{0, kSide, true}, Step{0, kSide, false}, Step{2, kSide, true},
                        Step{5, kSide, true}, Step{7, kSide, false}, Step{7, 4, true}}) {
    const core::Xform place{
        .W = double(s.side), .H = double(s.side), .Cx = s.side / 2.0, .Cy = s.side / 2.0};
    const std::vector<float>& plane =
        cache.Plane(PlaceMasks(clip.masks, clip, place, true, s.f, 1), s.side, s.side);
    // Exact equality, since a kept plane must match a fresh draw bit for bit.
    EXPECT_EQ(plane, MaskPlane(clip.masks, clip, place, s.side, s.side, true, s.f, 1))
        << "frame " << s.f << " at " << s.side;
    // The first step has no earlier address to compare with.
    if (kept) {
      // A redraw fills a new vector while the old plane is still alive and then moves it in, so
      // the address must change; a kept plane stays at the same address.
      EXPECT_EQ(plane.data() != kept, s.again) << "frame " << s.f << " at " << s.side;
    }
    kept = plane.data();
  }
}

}  // namespace
}  // namespace tulvo::picture
