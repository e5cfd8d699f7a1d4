/*
 * Checks how a tracked path becomes keys on a clip, for following, pinning, masks and stabilising.
 * The helpers build a fixed timeline and one operation, run it through Apply and hand back the
 * changed clip. Most tests then evaluate that clip with the transform or mask functions and
 * compare the placement with arithmetic worked out by hand, so they test what the keys do as well
 * as which lists exist. Refusals are compared by their full text.
 */
#include "internal/engine/edit/tracking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/eval/grade.h"
#include "internal/engine/eval/transform.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using testing::clipOn;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::sourceOf;
using testing::timelineOf;
using testing::trackOf;
using ::testing::UnorderedElementsAre;

// The frame in pixels that the expected corners and margins are measured in. Its 16:9 shape is
// what makes the 4:3 source cover three quarters of the width.
constexpr double W = 1920, H = 1080;

Source sized(std::string id, int64_t w, int64_t h) {
  Source s = sourceOf(std::move(id), 1000);
  s.w = w;
  s.h = h;
  return s;
}

// The wide source fills the frame exactly, so its placement needs no fitting factor. The tv source
// has the same height but covers 1440 / 1920 = 0.75 of the width. The still serves the case of a
// clip longer than the key limit.
const Sources& sources() {
  static const Sources s = [] {
    Source still = sized("photo", 1920, 1080);
    still.still = true;
    return testing::tableOf({sized("wide", 1920, 1080), sized("tv", 1440, 1080), still});
  }();
  return s;
}

// V1: the plate p (wide, 0–40, from source frame 100); V2: the clip c
// (wide, 0–11) and the logo g (a title, 10–40), over it; V3 locked.
Timeline fixture() {
  // The logo has no source, so its fitted size is the whole frame and its own clip frames stand in
  // for source frames.
  Clip logo = clipOn("g", "V2", 10, 30, 0, "");
  logo.title.emplace().text = "Logo";
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("V3", true)},
                    {clipOn("p", "V1", 0, 40, 100, "wide"), clipOn("c", "V2", 0, 10, 0, "wide"),
                     logo, clipOn("k", "V3", 0, 10, 0, "wide")});
}

// A scale left at 0 is read as 1 when keys are made, so paths that only move need not give one.
PathPoint point(int64_t in, double x, double y, double s = 0, double rot = 0) {
  return PathPoint{.in = in, .x = x, .y = y, .s = s, .rot = rot};
}

// The point itself stays at 0, 0, as pinning reads the corners and not x and y.
PathPoint cornered(int64_t in, std::vector<double> corners) {
  PathPoint p = point(in, 0, 0);
  p.corners = std::move(corners);
  return p;
}

// An empty target acts as position, and an empty plate means that the path was tracked on the
// clip's own footage.
Op track(std::string clip, std::vector<PathPoint> path, std::string target = "",
         std::string plate = "") {
  Op o;
  o.op = "track_apply";
  o.clip = std::move(clip);
  o.path = std::move(path);
  o.target = std::move(target);
  o.plate = std::move(plate);
  return o;
}

// Leaving out the zoom asks for the least one that hides the edges, up to 1.5.
Op steady(std::string clip, std::vector<PathPoint> path, std::optional<double> zoom = {}) {
  Op o;
  o.op = "stabilize";
  o.clip = std::move(clip);
  o.path = std::move(path);
  o.zoom = zoom;
  return o;
}

// The clip as the command left it; a refusal fails the test.
Clip applied(const Timeline& t, const Op& op) {
  Applied got = Apply(sources(), t, {op});
  if (!got) {
    ADD_FAILURE() << got.error().message();
    return {};
  }
  // Returned by value, since the result that holds the timeline ends with this function.
  return *clip(got.timeline(), op.clip);
}

// The names come in the map's order, which the ElementsAre checks expect to be alphabetical.
std::vector<std::string> listsOf(const Clip& c) {
  std::vector<std::string> names;
  for (const auto& [name, keys] : c.anim) names.push_back(name);
  return names;
}

// The cases run roughly in the order of the checks: clip, lock, empty path, length, plate, reach,
// target, and then what the chosen target needs. A case for a late check must therefore pass the
// earlier ones.
TEST(TrackOps, RefusesBeforeWritingAnything) {
  Timeline t = fixture();
  Clip masked = clipOn("m", "V3", 20, 10, 0, "wide");
  masked.masks.push_back(Mask{.shape = "rect", .x = 0.5, .y = 0.5, .w = 0.2, .h = 0.2});
  // V3 is unlocked here so that clip m gets as far as the mask checks. The other timeline keeps it
  // locked for clip k.
  t.tracks[2].lock = false;
  t.clips.push_back(masked);
  Timeline locked = fixture();
  // One frame over the limit, which is the shortest length that is refused.
  Clip still = clipOn("s", "V1", 40, kMadeLenMax + 1, 0, "photo");
  locked.clips.push_back(still);

  // Overlaps source frames 0 to 9, which c and m read, so their cases get past the reach check. It
  // misses frames 110 to 139 of the plate, which the case with g relies on.
  const std::vector<PathPoint> path{point(0, 0, 0), point(20, 0.1, 0)};
  const std::vector<double> square{0, 0, 1, 0, 1, 1, 0, 1};
  // Among the mask targets, "mask" lacks the colon and fails as an unknown target, while "mask:"
  // is a mask target with an empty number. The twenty-digit number is 2 to the power of 64, one
  // more than a 64-bit index holds, so it is all digits but fails to convert.
  struct Case {
    const Timeline* t;
    Op op;
    std::string msg;
  } cases[] = {
      {&t, track("x", path), "no clip x"},
      {&locked, track("k", path), "track V3 is locked"},
      {&t, track("c", {}), "track_apply needs a path, from track.region or track.shake"},
      {&t, steady("c", {}), "stabilize needs a path, from track.region or track.shake"},
      {&locked, track("s", path),
       "src photo on V1 is 1048577 frames long: track_apply writes a key on each frame, for clips "
       "of "
       "up to 1048576 frames"},
      {&t, track("c", path, "", "nope"), "no clip nope"},
      // The clip reads source frames 0–9; the plate 110–139 under the logo.
      {&t, track("c", {point(50, 0, 0), point(80, 0, 0)}),
       "the path covers source frames 50–80, but wide on V2 shows frames 0–9 of wide here: track "
       "the frames this clip shows, or pass plate=<the clip whose footage was tracked>"},
      {&t, track("g", path, "pin", "p"),
       "the path covers source frames 0–20, but wide on V1 shows frames 110–139 of wide here: "
       "track the plate's frames that lie under this clip, or pick the plate the path was "
       "tracked on"},
      {&t, track("g", {point(50, 0, 0), point(80, 0, 0)}),
       "the path covers source frames 50–80, but the title “Logo” on V2 shows frames 0–29 of its "
       "source here: track the frames this clip shows, or pass plate=<the clip whose footage was "
       "tracked>"},
      {&t, steady("c", {point(10, 0, 0)}),
       "the path covers source frames 10–10, but wide on V2 shows frames 0–9 of wide here: track "
       "the frames this clip shows, or pass plate=<the clip whose footage was tracked>"},
      {&t, track("c", path, "Position"), "target is position, similarity, pin or mask:<n>"},
      {&t, track("c", path, "mask"), "target is position, similarity, pin or mask:<n>"},
      {&t, track("c", path, "mask:0"), "src wide on V2 has no mask 0"},
      {&t, track("m", path, "mask:"), "src wide on V3 has no mask "},
      {&t, track("m", path, "mask:1"), "src wide on V3 has no mask 1"},
      {&t, track("m", path, "mask:+0"), "src wide on V3 has no mask +0"},
      {&t, track("m", path, "mask:0x"), "src wide on V3 has no mask 0x"},
      {&t, track("m", path, "mask:18446744073709551616"),
       "src wide on V3 has no mask 18446744073709551616"},
      {&t, track("c", path, "pin"), "pin needs a path with corners, from track.region"},
      {&t, track("c", {cornered(0, square), point(20, 0, 0)}, "pin"),
       "pin needs a path with corners, from track.region"},
      {&t, track("c", {cornered(0, {0, 0, 1, 0, 1, 1})}, "pin"),
       "pin needs a path with corners, from track.region"},
      {&t, steady("c", path, 0.5), "zoom is 1 to 4"},
      {&t, steady("c", path, 5), "zoom is 1 to 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op.target + " " + c.op.clip);
    Applied got = Apply(sources(), *c.t, {c.op});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Msg, c.msg);
    EXPECT_EQ(got.error().Hint, "");
  }
}

TEST(PathAt, HoldsTheEndsAndBlendsBetween) {
  const std::vector<double> a{0, 0, 1, 0, 1, 1, 0, 1};
  const std::vector<double> b{0.2, 0.2, 1.2, 0.2, 1.2, 1.2, 0.2, 1.2};
  PathPoint first = cornered(10, a);
  first.conf = 0.9;
  PathPoint second = cornered(20, b);
  second.x = 0.4;
  second.s = 2;
  second.rot = 10;
  second.conf = 0.5;
  PathPoint bare = point(30, 0.4, 0.2);
  const std::vector<PathPoint> path{first, second, bare};

  // Outside the path the end point comes back unchanged, with its own frame number: asking for -5
  // gives the point whose in is 10.
  EXPECT_EQ(pathAt(path, -5), first);
  EXPECT_EQ(pathAt(path, 10), first);
  EXPECT_EQ(pathAt(path, 31), bare);

  // 12.5 lies a quarter of the way from 10 to 20, so x is 0.4 / 4 = 0.1 and rot is 10 / 4 = 2.5.
  // The frame number is cut to 12, and conf takes the lower of the two values instead of a blend.
  // The scale blends from the stored 0, not from 1, which gives 0.5.
  const PathPoint mid = pathAt(path, 12.5);
  EXPECT_EQ(mid.in, 12);
  EXPECT_DOUBLE_EQ(mid.x, 0.1);
  EXPECT_DOUBLE_EQ(mid.s, 0.5);
  EXPECT_DOUBLE_EQ(mid.rot, 2.5);
  EXPECT_EQ(mid.conf, 0.5);
  ASSERT_TRUE(mid.corners);
  EXPECT_DOUBLE_EQ((*mid.corners)[0], 0.05);
  EXPECT_DOUBLE_EQ((*mid.corners)[2], 1.05);

  // Only one of the two points has corners: the sample has none.
  EXPECT_FALSE(pathAt(path, 25).corners);
  EXPECT_DOUBLE_EQ(pathAt(path, 25).y, 0.1);
  // Two points on one frame: the later one's segment is empty, not a
  // division by zero.
  const std::vector<PathPoint> twice{point(0, 0, 0), point(5, 1, 0), point(5, 3, 0)};
  // The search stops at the first point on frame 5, so x is 1. Past frame 5 the last point is
  // held, and x would be 3.
  EXPECT_DOUBLE_EQ(pathAt(twice, 5).x, 1);
}

TEST(TrackOps, PositionFollowsTheClipsOwnFootage) {
  Timeline t = fixture();
  Layer& layer = clip(t, "c")->layer.emplace();
  layer.opacity = 1;
  layer.scale = 1;
  // A starting offset, to show that the keys add the track's movement to the clip's own place.
  layer.x = 0.2;
  // Out of order on purpose: sorted, it runs x from 0 to 0.1 and s from 1
  // to 2 over the ten frames the clip reads.
  const std::vector<PathPoint> path{point(9, 0.1, 0, 2), point(0, 0, 0, 1)};

  // The path's scale runs from 1 to 2, but the position target writes no scale key, so the clip's
  // scale stays at 1.
  const Clip moved = applied(t, track("c", path, "position"));
  EXPECT_THAT(listsOf(moved), ElementsAre("x", "y"));
  for (int64_t k = 0; k < 10; ++k) {
    const Transform at = TransformAt(moved, static_cast<double>(k), t.fps);
    EXPECT_NEAR(at.X, 0.2 + 0.1 * static_cast<double>(k) / 9, 1e-12) << k;
    EXPECT_NEAR(at.Y, 0, 1e-12) << k;
    EXPECT_EQ(at.Scale, 1);
  }
  const std::vector<PathPoint> sorted{path[1], path[0]};
  // Checks two things at once: the order of the points makes no difference, and an empty target
  // gives the same keys as position.
  EXPECT_EQ(applied(t, track("c", sorted, "")).anim, moved.anim);

  // Starts from a fresh fixture without the 0.2 offset, so x ends at 0.1. The scale follows the
  // ratio to the first sample, 2 / 1 at frame 9.
  const Clip turned = applied(fixture(), track("c", path, "similarity"));
  EXPECT_THAT(listsOf(turned), ElementsAre("rot", "scale", "x", "y"));
  EXPECT_DOUBLE_EQ(TransformAt(turned, 0, t.fps).Scale, 1);
  EXPECT_DOUBLE_EQ(TransformAt(turned, 9, t.fps).Scale, 2);
  EXPECT_DOUBLE_EQ(TransformAt(turned, 9, t.fps).X, 0.1);
}

// The logo's centre keeps the same offset from the tracked point of the
// plate, through the plate's own keyed move and past the plate's end.
TEST(TrackOps, PositionFollowsAPointOnAMovingPlate) {
  Timeline t = fixture();
  Clip& plate = *clip(t, "p");
  // The plate now ends at frame 20 while the logo runs from 10 to 40, so from logo frame 10 on
  // there is no plate clip under it. The path must still be followed there.
  plate.len = 20;
  plate.layer.emplace().opacity = 1;
  plate.layer->scale = 0.5;
  plate.anim["x"] = {Key{0, 0.1, ""}, Key{20, 0.3, ""}};
  // Source frames 100 to 200: x from 0 to 0.2, y from 0 to -0.1.
  const std::vector<PathPoint> path{point(100, 0, 0), point(200, 0.2, -0.1)};

  const Clip logo = applied(t, track("g", path, "position", "p"));
  // The tracked point in parts of the frame: the centre, plus the plate's keyed offset, plus the
  // path's x halved by the plate's scale. At logo frame 0 the plate is at frame 10, giving 0.5 +
  // 0.2 + 0.01 = 0.71. The logo's centre starts at 0.5 and must stay 0.21 to the left of the
  // point.
  auto trackedX = [](int64_t k) {
    const double f = static_cast<double>(k + 10);  // the plate's frame under the logo
    const double plateX = f < 20 ? 0.1 + 0.2 * f / 20 : 0.3;
    return 0.5 + plateX + 0.5 * (0.2 * f / 100);  // the plate plays from source frame 100
  };
  auto trackedY = [](int64_t k) { return 0.5 + 0.5 * (-0.1 * static_cast<double>(k + 10) / 100); };
  // Frames 9 and 10 lie on either side of the plate's end, and 29 is the logo's last frame.
  for (int64_t k : {0, 5, 9, 10, 15, 29}) {
    const Transform at = TransformAt(logo, static_cast<double>(k), t.fps);
    const Quad q = Corners(at, W, H, W, H);
    // The centre is the midpoint of two opposite corners, divided by the frame size to compare
    // with parts of the frame.
    const double cx = (q[0][0] + q[2][0]) / 2 / W, cy = (q[0][1] + q[2][1]) / 2 / H;
    EXPECT_NEAR(cx - trackedX(k), 0.5 - trackedX(0), 1e-9) << k;
    EXPECT_NEAR(cy - trackedY(k), 0.5 - trackedY(0), 1e-9) << k;
  }
}

TEST(TrackOps, PinPutsTheCornersOnTheTrackedCorners) {
  Timeline t = fixture();
  Clip& plate = *clip(t, "p");
  plate.src = "tv";  // 4:3 in the 16:9 frame: three quarters of its width
  plate.layer.emplace().opacity = 1;
  plate.layer->scale = 0.5;
  const std::vector<double> from{0.1, 0.1, 0.4, 0.1, 0.4, 0.3, 0.1, 0.3};
  const std::vector<double> to{0.5, 0.6, 0.9, 0.5, 0.9, 0.9, 0.6, 0.8};
  // The logo's frame 0 reads the plate's source frame 110 and its frame 30 would read 140, so the
  // blend at frame k is k / 30.
  const std::vector<PathPoint> path{cornered(110, from), cornered(140, to)};

  const Clip pinned = applied(t, track("g", path, "pin", "p"));
  EXPECT_THAT(listsOf(pinned), UnorderedElementsAre("pin0x", "pin0y", "pin1x", "pin1y", "pin2x",
                                                    "pin2y", "pin3x", "pin3y"));
  // Pinning is written as keys alone; the layer's fixed pin must stay unset.
  EXPECT_FALSE(pinned.layer && pinned.layer->pin);
  for (int64_t k : {0, 12, 29}) {
    const Quad q = Corners(TransformAt(pinned, static_cast<double>(k), t.fps), W, H, W, H);
    const double share = static_cast<double>(k) / 30;
    for (size_t j = 0; j < 4; ++j) {
      const double u = from[2 * j] + (to[2 * j] - from[2 * j]) * share;
      const double v = from[2 * j + 1] + (to[2 * j + 1] - from[2 * j + 1]) * share;
      // The plate's picture is narrowed to 0.75 by the fit and halved by its scale, both about the
      // centre. For u = 0.1 that gives 0.5 - 0.4 * 0.375 = 0.35, or 672 pixels. The height needs
      // no fitting, so the next check has just the half.
      EXPECT_NEAR(q[j][0], (0.5 + (u - 0.5) * 0.75 * 0.5) * W, 1e-6) << k << " " << j;
      EXPECT_NEAR(q[j][1], (0.5 + (v - 0.5) * 0.5) * H, 1e-6) << k << " " << j;
    }
  }
}

TEST(TrackOps, MaskMovesAcrossTheClipsOwnPicture) {
  Timeline t = fixture();
  Clip& c = *clip(t, "c");
  // Two different masks, so that mask:1 proves the number picks the second one and names its keys.
  c.masks = {Mask{.shape = "rect", .x = 0.3, .y = 0.3, .w = 0.1, .h = 0.1},
             Mask{.shape = "ellipse", .x = 0.5, .y = 0.5, .w = 0.2, .h = 0.2, .rot = 10}};
  // Nine frames of movement give steps of 0.01 in x and -0.02 in y. The turn adds to the mask's
  // own 10 degrees, ending at 40, and its unset scale counts as 1.
  const std::vector<PathPoint> path{point(0, 0, 0, 1, 0), point(9, 0.09, -0.18, 1.5, 30)};

  const Clip own = applied(t, track("c", path, "mask:1"));
  EXPECT_THAT(listsOf(own), ElementsAre("mask1.rot", "mask1.s", "mask1.x", "mask1.y"));
  for (int64_t k : {0, 4, 9}) {
    const double f = static_cast<double>(k);
    EXPECT_NEAR(MaskValue(own, 1, "x", f, 0.5), 0.5 + 0.01 * f, 1e-12);
    EXPECT_NEAR(MaskValue(own, 1, "y", f, 0.5), 0.5 - 0.02 * f, 1e-12);
    EXPECT_NEAR(MaskValue(own, 1, "s", f, 0), 1 + 0.5 * f / 9, 1e-12);
    EXPECT_NEAR(MaskValue(own, 1, "rot", f, 10), 10 + 30 * f / 9, 1e-12);
  }

  // Over a plate shown at half size, the clip's picture moves half as far
  // as the point moves across the plate's.
  Clip& plate = *clip(t, "p");
  plate.layer.emplace().opacity = 1;
  plate.layer->scale = 0.5;
  // Starts at source frame 100 because the plate plays from there, and both clips begin at frame 0
  // of the timeline.
  const std::vector<PathPoint> onPlate{point(100, 0, 0), point(109, 0.09, -0.18)};
  const Clip over = applied(t, track("c", onPlate, "mask:0", "p"));
  EXPECT_NEAR(MaskValue(over, 0, "x", 9, 0.3), 0.3 + 0.045, 1e-9);
  EXPECT_NEAR(MaskValue(over, 0, "y", 9, 0.3), 0.3 - 0.09, 1e-9);
}

// Where a frame point lies in the clip's own picture, 0 to 1 across it.
std::array<double, 2> inPicture(const Clip& c, double f, double fw, double fh, double x, double y) {
  // The homography takes picture positions to frame pixels, so its inverse is needed here. fw and
  // fh are the parts of the frame that the fitted picture covers before the clip's own scale, 0.75
  // and 1 for the tv source.
  const Mat3 m = Inverse3(Homography(Corners(TransformAt(c, f, 25), fw * W, fh * H, W, H)));
  const double w = m[6] * x + m[7] * y + m[8];
  return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// How far inside the picture the frame's corners stay at clip frame f, in
// parts of the picture: below 0 one of them shows past its edge.
double margin(const Clip& c, double f, double fw) {
  double least = 1;
  // Testing the four corners is enough: the picture is a convex shape, so if it holds them it
  // holds the whole frame.
  for (auto [x, y] : {std::array{0.0, 0.0}, {W, 0}, {W, H}, {0, H}}) {
    const auto [u, v] = inPicture(c, f, fw, 1, x, y);
    least = std::min({least, u, 1 - u, v, 1 - v});
  }
  return least;
}

TEST(Stabilize, ZoomsJustEnoughToHideTheMovingEdges) {
  // A shake that moves, turns and breathes, well within the default most.
  const std::vector<PathPoint> shake{point(0, 0, 0, 1, 0), point(3, 0.02, -0.01, 1.01, 0.8),
                                     point(6, -0.03, 0.015, 0.99, -1.2),
                                     point(9, 0.01, 0.02, 1, 0.5)};
  Timeline t = fixture();
  const Clip steadied = applied(t, steady("c", shake));
  EXPECT_THAT(listsOf(steadied), ElementsAre("rot", "scale", "x", "y"));
  double least = 1;
  for (int64_t k = 0; k < 10; ++k) {
    const double m = margin(steadied, static_cast<double>(k), 1);
    // Together with the check after the loop this fixes the zoom from both sides: no frame shows
    // an edge, and in at least one frame a corner touches the picture's edge.
    EXPECT_GE(m, -1e-9) << "an edge shows at frame " << k;
    least = std::min(least, m);
  }
  EXPECT_NEAR(least, 0, 1e-9) << "zoomed further than it needs";
  // The path's scale is 1 at frame 0, so the clip's scale there is the zoom itself.
  const double zoom = TransformAt(steadied, 0, 25).Scale;
  EXPECT_GT(zoom, 1.05);
  EXPECT_LT(zoom, 1.5);

  // A shake that needs more than 1.5 gets 1.5 and shows edges; zoom 1
  // leaves them all.
  const std::vector<PathPoint> hard{point(0, 0, 0), point(9, 0.3, 0)};
  const Clip capped = applied(t, steady("c", hard));
  EXPECT_DOUBLE_EQ(TransformAt(capped, 0, 25).Scale, 1.5);
  EXPECT_LT(margin(capped, 9, 1), 0);
  const Clip plain = applied(t, steady("c", shake, 1));
  // With a zoom of 1 the path's own values come through: at frame 3 the scale is 1.01 and x is
  // 0.02.
  EXPECT_DOUBLE_EQ(TransformAt(plain, 3, 25).Scale, 1.01);
  EXPECT_DOUBLE_EQ(TransformAt(plain, 3, 25).X, 0.02);
}

TEST(Stabilize, AStillPathZoomsOnlyToCoverTheFrame) {
  const std::vector<PathPoint> still{point(0, 0, 0, 1, 0)};
  // A single point is held for all ten frames, so there is no shake to take out and the movement
  // keys must be exactly 0.
  Timeline t = fixture();
  clip(t, "c")->layer.emplace().opacity = 0.5;
  const Clip same = applied(t, steady("c", still));
  for (const char* name : {"x", "y", "rot"})
    for (const Key& k : same.anim.at(name)) EXPECT_EQ(k.v, 0) << name;
  for (const Key& k : same.anim.at("scale")) EXPECT_EQ(k.v, 1);

  // A 4:3 picture must grow by 4/3 to cover a 16:9 frame's width.
  clip(t, "c")->src = "tv";
  const Clip narrow = applied(t, steady("c", still));
  // 0.75 * 4 / 3 = 1, so the picture's sides meet the frame's sides and the margin is 0.
  EXPECT_DOUBLE_EQ(TransformAt(narrow, 5, 25).Scale, 4.0 / 3);
  EXPECT_NEAR(margin(narrow, 5, 0.75), 0, 1e-9);
  // A zoom given by the operation is kept even when it leaves the sides of the frame uncovered.
  EXPECT_THAT(clip(Apply(sources(), t, {steady("c", still, 1)}).timeline(), "c")->anim.at("scale"),
              ::testing::Each(::testing::Field(&Key::v, 1)));
}

}  // namespace
}  // namespace tulvo::engine
