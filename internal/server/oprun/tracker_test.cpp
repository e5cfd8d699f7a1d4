/*
 * Checks the tracker from its smallest parts up to a whole track. The first tests give frames and
 * point pairs made in memory, with a motion known by formula, to the sizing, pyramid, fitting,
 * corner and flow functions. The later ones have Footage make short clips, most of them moved by
 * FFmpeg expressions, open them as sources and call trackRead. Where a path's positions are
 * checked, the same motion is worked out again in C++, so a filter expression and its C++ twin
 * have to change together.
 */
#include "internal/server/oprun/tracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

#include "internal/engine/eval/transform.h"
#include "internal/server/oprun/corners.h"
#include "internal/server/oprun/flow.h"
#include "internal/server/oprun/grey_frames.h"
#include "internal/server/oprun/motion_fit.h"
#include "internal/server/oprun/track_footage_test.h"

namespace tulvo::oprun {
namespace {

using testing::Footage;

// The clips are this many pixels wide and high, so a pixel position divided by W or H is the share
// that TrackAsk takes.
constexpr int W = 640, H = 360;

// A path point gives its middle as an offset from the picture's centre, unlike TrackAsk, whose X
// and Y count from the top left: p.x of 0.25 is (0.25 + 0.5) * 640 = pixel 480.
xy middleOf(const engine::PathPoint& p) { return {(p.x + 0.5) * W, (p.y + 0.5) * H}; }

// A frame of smooth bumps, textured enough to follow anywhere, moved by
// (dx, dy).
greyFrame bumps(int w, int h, double dx, double dy) {
  greyFrame f{w, h, std::vector<float>(size_t(w) * size_t(h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sampling the pattern at x - dx puts what was at x onto x + dx. A formula needs no
      // resampling, so shifts by part of a pixel are exact.
      const double u = x - dx, v = y - dy;
      f.p[size_t(y) * size_t(w) + size_t(x)] = float(
          0.5 + 0.25 * std::sin(u * 0.21) * std::cos(v * 0.17) + 0.2 * std::sin((u + v) * 0.09));
    }
  return f;
}

// 4096 by 2160 scales to 640 by 337.5, and the even number below that is 336. 6400 by 100 would
// come out 10 high and is raised to 32. An unknown size of 0 by 0 gets 640 by 360, and 40 by 20 is
// scaled up.
TEST(GreySize, LongSideAt640EvenAndAbove32) {
  struct Case {
    int64_t w, h;
    int gw, gh;
  } cases[] = {{1920, 1080, 640, 360}, {4096, 2160, 640, 336}, {1080, 1920, 360, 640},
               {0, 0, 640, 360},       {40, 20, 640, 320},     {6400, 100, 640, 32}};
  for (const Case& c : cases) {
    int gw = 0, gh = 0;
    greySize(c.w, c.h, gw, gh);
    EXPECT_EQ(gw, c.gw) << c.w << "x" << c.h;
    EXPECT_EQ(gh, c.gh) << c.w << "x" << c.h;
  }
}

TEST(Pyramid, HalvesWhileAbove40) {
  const Pyramid p = pyramid(greyFrame{640, 360, std::vector<float>(640 * 360, 0.5f)});
  // The levels are 640 by 360, 320 by 180, 160 by 90 and 80 by 45; one more halving would bring
  // the width down to 40.
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[3].w, 80);
  EXPECT_EQ(p[3].h, 45);
  EXPECT_EQ(pyramid(greyFrame{80, 40, std::vector<float>(80 * 40)}).size(), 1u);
}

TEST(MotionFit, EachModelRecoversItsOwnMotion) {
  const Homography move{1, 0, 7.5, 0, 1, -3.25, 0, 0, 1};
  // A similarity is a turn and a scale in one: here 0.3 radians and 1.2, multiplied into the
  // cosine and sine.
  const double c = std::cos(0.3) * 1.2, s = std::sin(0.3) * 1.2;
  const Homography sim{c, -s, 12, s, c, -4, 0, 0, 1};
  // The bottom row makes this a perspective: at x 600 and y 0 the divisor is 1 + 600 * 2e-4 =
  // 1.12, which neither of the other two models can express.
  const Homography plane{1.1, 0.05, 9, -0.03, 0.95, 4, 2e-4, -1e-4, 1};
  struct Case {
    const char* name;
    FitFunc fit;
    Homography truth;
  } cases[] = {{"move", fitMove, move},
               {"similarity", fitSimilarity, sim},
               {"planar", fitHomography, plane}};
  std::vector<xy> a;
  // The steps 37 and 53 share no factor with 600 and 330, so the 40 points are all different and
  // spread over the frame: i = 7 gives y 15 + 371 % 330 = 56.
  for (int i = 0; i < 40; ++i) a.push_back({20.0 + (i * 37) % 600, 15.0 + (i * 53) % 330});
  for (const Case& k : cases) {
    std::vector<xy> b;
    for (const xy& p : a) b.push_back(applyH(k.truth, p));
    const Fit f = k.fit(a, b);
    ASSERT_TRUE(f.ok) << k.name;
    // The fit is judged by where it sends the points, so the tolerance is in pixels and does not
    // depend on how the nine numbers are scaled.
    for (size_t i = 0; i < a.size(); ++i) {
      const xy m = applyH(f.h, a[i]);
      EXPECT_NEAR(m.x, b[i].x, 1e-4) << k.name;
      EXPECT_NEAR(m.y, b[i].y, 1e-4) << k.name;
    }
  }
  // Points on one line cannot pin a plane down.
  std::vector<xy> line, moved;
  for (int i = 0; i < 10; ++i) {
    line.push_back({10.0 * i, 5.0 * i});
    moved.push_back({10.0 * i + 1, 5.0 * i});
  }
  const Fit bad = fitHomography(line, moved);
  EXPECT_FALSE(bad.ok);
  // A failed fit hands back an empty matrix and not a half-solved one, so callers have to look at
  // ok before using h.
  EXPECT_EQ(bad.h, Homography{});
}

// 15 of the 60 pairs are mismatches. Their x shift is 40 + i, different for each, so they do not
// agree on a motion of their own that could outvote the 45 good pairs.
TEST(Ransac, KeepsTheMotionOfTheMajorityAlikeEachRun) {
  const double c = std::cos(-0.1), s = std::sin(-0.1);
  const Homography sim{c, -s, 5, s, c, 2, 0, 0, 1};
  std::vector<xy> a, b;
  for (int i = 0; i < 60; ++i) {
    const xy p{30.0 + (i * 41) % 580, 20.0 + (i * 29) % 320};
    a.push_back(p);
    // Every fourth pair is a mismatch far off.
    b.push_back(i % 4 == 0 ? xy{p.x + 40 + i, p.y - 35} : applyH(sim, p));
  }
  const Consensus got = ransac(a, b, 2, fitSimilarity, 2.0);
  ASSERT_TRUE(got.ok);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(got.inliers[i], i % 4 != 0) << i;
  // The good pairs are exact images of their points, so the result can be held to 1e-9; one
  // mismatch let into the fit would show here.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got.h[size_t(k)], sim[size_t(k)], 1e-9) << k;
  const Consensus again = ransac(a, b, 2, fitSimilarity, 2.0);
  // Equality to the last bit, so whatever picks the samples must not depend on the clock or on a
  // seed that changes between calls.
  EXPECT_EQ(again.h, got.h);
  EXPECT_EQ(again.inliers, got.inliers);

  // One pair gives two equations, and a similarity has four unknowns.
  EXPECT_FALSE(ransac({{1, 1}}, {{2, 2}}, 2, fitSimilarity, 2.0).ok);
}

TEST(Corners, InQuadEitherWindingWithEdgesInside) {
  // The same square walked both ways round: a test that counted on one sign of the cross product
  // would fail for one of the two.
  const Quad cw{xy{0, 0}, xy{10, 0}, xy{10, 10}, xy{0, 10}};
  const Quad ccw{xy{0, 0}, xy{0, 10}, xy{10, 10}, xy{10, 0}};
  struct Case {
    xy p;
    bool in;
  } cases[] = {
      {{5, 5}, true}, {{0, 5}, true}, {{10, 10}, true}, {{11, 5}, false}, {{5, -1}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(inQuad(c.p, cw), c.in) << c.p.x << "," << c.p.y;
    EXPECT_EQ(inQuad(c.p, ccw), c.in) << c.p.x << "," << c.p.y;
  }
}

TEST(Corners, FindsTheSquaresCornersOnlyInsideAndApart) {
  greyFrame f{100, 80, std::vector<float>(100 * 80, 0.1f)};
  // The bright square covers x 30 to 69 and y 20 to 59, which are the edge pixels the distances
  // below are measured from.
  for (int y = 20; y < 60; ++y)
    for (int x = 30; x < 70; ++x) f.p[size_t(y) * 100 + size_t(x)] = 0.9f;
  const std::vector<xy> all = corners(f, nullptr, 50, 10);
  ASSERT_GE(all.size(), 4u);
  // Every corner lies near one of the square's.
  for (const xy& p : all) {
    // Both distances have to be small, so a point halfway along an edge fails: (50, 20) has dy 0
    // but dx 19.
    const double dx = std::min(std::abs(p.x - 30), std::abs(p.x - 69));
    const double dy = std::min(std::abs(p.y - 20), std::abs(p.y - 59));
    EXPECT_LE(std::max(dx, dy), 4) << p.x << "," << p.y;
  }
  // The spacing is checked by 10-pixel cells and not by distance: points at x 39 and 40 may both
  // stay, as they fall in cells 3 and 4.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(int(all[i].x) / 10 == int(all[j].x) / 10 &&
                   int(all[i].y) / 10 == int(all[j].y) / 10);
  // This quad cuts the square down its middle, so the two corners at x 69 must drop out.
  const Quad left{xy{0, 0}, xy{50, 0}, xy{50, 80}, xy{0, 80}};
  for (const xy& p : corners(
           f, [&](xy p) { return inQuad(p, left); }, 50, 10))
    EXPECT_LE(p.x, 50);
  EXPECT_EQ(corners(f, nullptr, 2, 10).size(), 2u);
  EXPECT_TRUE(corners(greyFrame{100, 80, std::vector<float>(8000, 0.4f)}, nullptr, 50, 6).empty());
}

TEST(Flow, FollowsAShiftAndLosesAFlatPatch) {
  const Pyramid a = pyramid(bumps(200, 160, 0, 0));
  const Pyramid b = pyramid(bumps(200, 160, 6.3, -4.1));
  // Both points passed are the unshifted place, so the shift has to come out of the pictures: 100
  // + 6.3 = 106.3 and 80 - 4.1 = 75.9.
  const Followed f = lkPoint(a, b, {100, 80}, {100, 80});
  ASSERT_TRUE(f.found);
  EXPECT_NEAR(f.at.x, 106.3, 0.05);
  EXPECT_NEAR(f.at.y, 75.9, 0.05);
  // With no change of brightness around the point, no place matches better than another.
  const Pyramid flat = pyramid(greyFrame{200, 160, std::vector<float>(200 * 160, 0.5f)});
  EXPECT_FALSE(lkPoint(flat, flat, {100, 80}, {100, 80}).found);
  // Within a pixel of the frame's edge: lost.
  EXPECT_TRUE(lkPoint(a, a, {197.9, 80}, {197.9, 80}).found);
  // The last column is 199: 197.9 above lies 1.1 pixels inside it and is kept, while 198.6 lies
  // 0.4 inside.
  EXPECT_FALSE(lkPoint(a, a, {198.6, 80}, {198.6, 80}).found);
  EXPECT_FALSE(lkPoint(a, a, {100, 0.5}, {100, 0.5}).found);
}

// The crop window's corner at frame n: the picture moves the other way.
xy cropAt(int n) {
  // This repeats the crop expression of the moved clip. The floor keeps the window on whole
  // pixels, so the expected position has no rounding of its own: frame 20 gives (223, 142).
  return {std::floor(200 + 40 * std::sin(n / 8.0)), std::floor(150 + 30 * std::cos(n / 11.0))};
}

// GoogleTest builds a new fixture for each test, so the clips and sources of one test do not reach
// the next.
struct TrackFootage : ::testing::Test {
  Footage f;
};

TEST_F(TrackFootage, FollowsAMovedPictureBothWaysFromAt) {
  const std::string still = f.Still("still.png", "960x540");
  const std::string file =
      f.Moved("moved.mkv", still,
              "format=rgb24,crop=640:360:x='floor(200+40*sin(n/8))':y='floor(150+30*cos(n/11))':"
              "exact=1",
              40);
  f.Open({Footage::Source("s1", file, W, H, 40)});
  // Starting in the middle makes the track run back to 0 as well as on to 39, and the path must
  // still come out in frame order. The region's middle starts at (690 - 223, 400 - 142) = (467,
  // 258).
  const int at = 20;
  // The checkers of the test picture, 140 × 100 around (690, 400) of it.
  const xy mid{690 - cropAt(at).x, 400 - cropAt(at).y};
  for (const char* mode : {"move", "similarity"}) {
    TrackAsk ask{.Src = "s1", .From = 0, .To = 39, .At = at, .FPS = 25, .Mode = mode};
    ask.X = mid.x / W;
    ask.Y = mid.y / H;
    ask.W = 140.0 / W;
    ask.H = 100.0 / H;
    auto path = trackRead(f.Srv(), {}, ask);
    ASSERT_TRUE(path) << path.error().message();
    ASSERT_EQ(path->size(), 40u) << mode;
    double sq = 0;
    for (size_t n = 0; n < path->size(); ++n) {
      const engine::PathPoint& p = (*path)[n];
      EXPECT_EQ(p.in, int64_t(n));
      const xy got = middleOf(p);
      const xy want{690 - cropAt(int(n)).x, 400 - cropAt(int(n)).y};
      sq += (got.x - want.x) * (got.x - want.x) + (got.y - want.y) * (got.y - want.y);
      EXPECT_GT(p.conf, 0) << mode << " frame " << n;
      // The move model has no turn or scale, so these must be exactly neutral and not merely
      // close.
      if (std::string(mode) == "move") {
        EXPECT_DOUBLE_EQ(p.s, 1);
        EXPECT_EQ(p.rot, 0);
      }
    }
    // The bound is on the root mean square over the 40 frames, so a single frame may be off by
    // more than half a pixel.
    EXPECT_LE(std::sqrt(sq / double(path->size())), 0.5) << mode;
  }
}

// The picture's corners at each frame, sent by FFmpeg's perspective filter,
// whose in counts the frames from 1.
std::string perspective(const std::string& x0, const std::string& y0, const std::string& x1,
                        const std::string& y1, const std::string& x2, const std::string& y2,
                        const std::string& x3, const std::string& y3) {
  // With sense=destination the points say where the picture's corners go, and eval=frame works the
  // expressions out anew for each frame; FFmpeg's default does so once, which would give a still
  // picture.
  return "format=rgb24,perspective=x0='" + x0 + "':y0='" + y0 + "':x1='" + x1 + "':y1='" + y1 +
         "':x2='" + x2 + "':y2='" + y2 + "':x3='" + x3 + "':y3='" + y3 +
         "':sense=destination:eval=frame";
}

TEST_F(TrackFootage, SimilarityTellsAKnownTurnAndScaleAlikeEachRunFromFrom) {
  const std::string still = f.Still("still.png", "640x360");
  // Turned by 0.004 n radians and scaled by 1 + 0.003 n about the middle.
  auto corner = [](const char* dx, const char* dy, bool wantX) {
    // These strings are read by FFmpeg, so W and H inside them are its own frame size and not the
    // constants above. Each corner is its offset from the middle, turned, scaled and put back.
    const std::string s = "(1+0.003*in)", c = "cos(0.004*in)", n = "sin(0.004*in)";
    if (wantX) return std::string("W/2+") + s + "*(" + c + "*(" + dx + ")-" + n + "*(" + dy + "))";
    return std::string("H/2+") + s + "*(" + n + "*(" + dx + ")+" + c + "*(" + dy + "))";
  };
  // The filter takes top left, top right, bottom left, bottom right, whereas TrackAsk's corners go
  // around the region.
  const std::string file =
      f.Moved("turned.mkv", still,
              perspective(corner("-W/2", "-H/2", true), corner("-W/2", "-H/2", false),
                          corner("W/2", "-H/2", true), corner("W/2", "-H/2", false),
                          corner("-W/2", "H/2", true), corner("-W/2", "H/2", false),
                          corner("W/2", "H/2", true), corner("W/2", "H/2", false)),
              30);
  f.Open({Footage::Source("s1", file, W, H, 30)});
  TrackAsk ask{.Src = "s1", .From = 0, .To = 29, .At = 0, .FPS = 25, .Mode = "similarity"};
  // The region sits (160, 88) off the picture's middle, so the turn and the scale also carry it
  // along, and its position is tested together with rot and s.
  ask.X = 480.0 / W;
  ask.Y = 268.0 / H;
  ask.W = 140.0 / W;
  ask.H = 70.0 / H;
  auto path = trackRead(f.Srv(), {}, ask);
  ASSERT_TRUE(path) << path.error().message();
  ASSERT_EQ(path->size(), 30u);
  for (size_t n = 0; n < path->size(); ++n) {
    const engine::PathPoint& p = (*path)[n];
    // Against frame 0, itself turned and scaled once.
    const double turn = 0.004 * double(n), scale = (1 + 0.003 * double(n + 1)) / 1.003;
    // The path gives rot in degrees. At n = 29 the turn is 0.116 radians, or 6.65 degrees, and the
    // scale 1.09 / 1.003 = 1.087.
    EXPECT_NEAR(p.rot, turn * 180 / std::numbers::pi, 0.1) << n;
    EXPECT_NEAR(p.s, scale, 0.002) << n;
    const xy got = middleOf(p);
    const double ux = 480 - W / 2.0, uy = 268 - H / 2.0;
    EXPECT_NEAR(got.x, W / 2.0 + scale * (std::cos(turn) * ux - std::sin(turn) * uy), 0.5) << n;
    EXPECT_NEAR(got.y, H / 2.0 + scale * (std::sin(turn) * ux + std::cos(turn) * uy), 0.5) << n;
  }
  // An at past to tracks from from, alike each run.
  ask.At = 99;
  auto again = trackRead(f.Srv(), {}, ask);
  ASSERT_TRUE(again);
  // The whole path is compared without a tolerance, so the track has to be repeatable as well as
  // start at From.
  EXPECT_EQ(*again, *path);
}

TEST_F(TrackFootage, PlanarFollowsFourCornersThroughAKeystone) {
  const std::string still = f.Still("still.png", "640x360");
  const int frames = 20;
  const std::string file =
      f.Moved("keystone.mkv", still,
              perspective("4*in", "3*in", "W-2*in", "in", "0", "H", "W", "H-2*in"), frames);
  f.Open({Footage::Source("s1", file, W, H, frames)});
  // The corners go top left, top right, bottom right, bottom left, and the path's corners are read
  // back in this order.
  const double region[8] = {410, 232, 550, 236, 545, 305, 405, 300};
  TrackAsk ask{.Src = "s1", .From = 0, .To = frames - 1, .FPS = 25, .Mode = "planar"};
  for (size_t k = 0; k < 4; ++k) {
    ask.Corners.push_back(region[2 * k] / W);
    ask.Corners.push_back(region[2 * k + 1] / H);
  }
  auto path = trackRead(f.Srv(), {}, ask);
  ASSERT_TRUE(path) << path.error().message();
  ASSERT_EQ(path->size(), size_t(frames));
  // Where the picture's own corners went at FFmpeg's frame i, in the order
  // top left, top right, bottom right, bottom left, from the unit square.
  auto sent = [](double i) {
    // The last two points are swapped against the filter's order because this list goes around the
    // picture. For i = 20 it is (80, 60), (600, 20), (640, 320), (0, 360).
    return engine::Homography({engine::Point{4 * i, 3 * i}, engine::Point{W - 2 * i, i},
                               engine::Point{double(W), H - 2 * i}, engine::Point{0.0, double(H)}});
  };
  // Frame 0 is already bent, since the filter counts it as 1. Its inverse takes a pixel of frame 0
  // back to the unit square, from where the map of frame n sends it on; for n = 0 the two cancel
  // out.
  const engine::Mat3 first = engine::Inverse3(sent(1));
  for (int n = 0; n < frames; ++n) {
    const engine::Mat3 m = sent(n + 1);
    const engine::PathPoint& p = (*path)[size_t(n)];
    // X, Y, W and H were left at 0, so the eight corners alone set the region.
    ASSERT_TRUE(p.corners);
    for (size_t k = 0; k < 4; ++k) {
      const xy want = applyH(m, applyH(first, {region[2 * k], region[2 * k + 1]}));
      EXPECT_NEAR((*p.corners)[2 * k] * W, want.x, 0.75) << "frame " << n << " corner " << k;
      EXPECT_NEAR((*p.corners)[2 * k + 1] * H, want.y, 0.75) << "frame " << n << " corner " << k;
    }
  }
}

TEST_F(TrackFootage, ARegionLeavingThePictureLosesItsPointsButKeepsItsFrames) {
  const std::string still = f.Still("still.png", "960x540");
  const std::string file =
      f.Moved("leaving.mkv", still,
              "format=rgb24,pad=1700:540,crop=640:360:x='300+12*n':y=150:exact=1", 50);
  f.Open({Footage::Source("s1", file, W, H, 50)});
  TrackAsk ask{.Src = "s1", .From = 0, .To = 49, .FPS = 25, .Mode = "similarity"};
  ask.X = 390.0 / W;
  ask.Y = 250.0 / H;
  ask.W = 140.0 / W;
  ask.H = 100.0 / H;
  auto path = trackRead(f.Srv(), {}, ask);
  ASSERT_TRUE(path) << path.error().message();
  // Losing the region is not an error: the path keeps a point for each frame, and confidence 0
  // marks the lost ones.
  ASSERT_EQ(path->size(), 50u);
  for (int n = 0; n < 10; ++n) EXPECT_GT((*path)[size_t(n)].conf, 0) << n;
  // Gone past the left edge from frame 39 on.
  for (int n = 42; n < 50; ++n) EXPECT_EQ((*path)[size_t(n)].conf, 0) << n;
}

TEST_F(TrackFootage, RefusesWhatItCannotTrack) {
  const std::string flat = f.Make("flat.mkv", {"-f", "lavfi", "-i", "color=c=gray:s=640x360:r=25",
                                               "-frames:v", "10", "-c:v", "ffv1"});
  f.Open({Footage::Source("s1", flat, W, H, 10), Footage::Source("bare", flat, 0, 0, 10)});
  // A well-formed ask, from which each case below spoils one thing; the flat case sends it as it
  // is, and there the picture is what fails.
  TrackAsk box{.Src = "s1", .From = 0, .To = 9, .FPS = 25, .X = 0.5, .Y = 0.5, .W = 0.2, .H = 0.2};
  struct Case {
    const char* name;
    TrackAsk ask;
    std::string error;
  } cases[] = {
      {"mode",
       [&] {
         auto a = box;
         a.Mode = "zoom";
         return a;
       }(),
       "mode is move, similarity or planar"},
      {"range",
       [&] {
         auto a = box;
         // To equal to From is refused too, so a track spans at least two frames.
         a.To = 0;
         return a;
       }(),
       "to must be after from"},
      {"region",
       [&] {
         auto a = box;
         a.W = 0;
         // Five numbers are not the eight that corners need, and the width of 0 rules out the box,
         // so neither way of giving a region holds.
         a.Corners = {0.1, 0.1, 0.2, 0.1, 0.2};
         return a;
       }(),
       "a track needs a region: x, y, w and h, or corners"},
      {"source",
       [&] {
         auto a = box;
         a.Src = "nope";
         return a;
       }(),
       "no shot nope"},
      {"flat", box,
       "the region has too little detail to hold on to: choose one with edges and corners in it"},
      {"past the end",
       [&] {
         auto a = box;
         // The range is well formed but lies past the clip's 10 frames, so the refusal speaks of
         // the source and not of the range.
         a.From = 500;
         a.To = 510;
         return a;
       }(),
       "s1 has no frames there"},
      {"too long",
       [&] {
         auto a = box;
         // Both ends count, so 0 to 18000 is one frame over the limit.
         a.To = mostTrackFrames;
         return a;
       }(),
       "a track reads at most 18000 frames: from 0 to 18000 is 18001"},
      {"too much held",
       [&] {
         auto a = box;
         // 6001 frames pass the limit on frames read, which leaves the one on held bytes to
         // refuse. Even at one byte a pixel, 5001 frames of 640 by 360 are over 1.1 GB. The clip
         // has 10 frames, so the count comes from the ask.
         a.To = 6000;
         a.At = 5000;
         return a;
       }(),
       "tracking back from at 5000 to from 0 holds 5001 frames, more than 512 MB of them: "
       "choose at nearer to from"},
  };
  for (const Case& c : cases) {
    auto got = trackRead(f.Srv(), {}, c.ask);
    ASSERT_FALSE(got) << c.name;
    // The full text is compared, so a change of wording in the tracker has to be made here as
    // well.
    EXPECT_EQ(got.error().message(), c.error) << c.name;
  }
}

// An FFmpeg that starts and then says nothing.
struct SilentFFmpeg {
  // Puts a folder with its own ffmpeg script at the front of PATH for as long as the object lives.
  // PATH belongs to the whole process, so real clips have to be made before this.
  explicit SilentFFmpeg(const std::string& folder) : old(std::getenv("PATH")) {
    const std::string bin = folder + "/bin";
    std::filesystem::create_directories(bin);
    // The exec lets sleep take the shell's place, so ending the process that was started ends the
    // sleep too.
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin + ":" + old).c_str(), 1);
  }
  ~SilentFFmpeg() { ::setenv("PATH", old.c_str(), 1); }
  std::string old;
};

TEST_F(TrackFootage, AStalledOrStoppedReadEndsTheCall) {
  // The clip is never made: the script that answers as ffmpeg does not open its input.
  f.Open({Footage::Source("s1", f.dir.path + "/none.mkv", W, H, 10)});
  SilentFFmpeg silent(f.dir.path);
  auto src = greySourceOf(f.Srv(), "s1");
  ASSERT_TRUE(src);
  auto none = [](std::string_view) { return true; };
  const auto start = std::chrono::steady_clock::now();
  // The quiet limit is on the time without output, while limit below is on the whole read; each is
  // set alone to show which of them ended it.
  errs::Status quiet =
      greyFrames({}, *src, 0, 9, 25, none, {.quiet = std::chrono::milliseconds(300)});
  ASSERT_FALSE(quiet);
  EXPECT_EQ(quiet.error().message(),
            "s1 could not be read: ffmpeg printed nothing for 0.3s and was stopped");
  errs::Status late =
      greyFrames({}, *src, 0, 9, 25, none, {.limit = std::chrono::milliseconds(300)});
  ASSERT_FALSE(late);
  EXPECT_NE(late.error().message().find("s1 could not be read: ffmpeg gave no answer after"),
            std::string::npos)
      << late.error().message();

  std::stop_source stop;
  // trackRead blocks this thread, so the stop has to come from another. The thread is declared
  // after stop and joins when destroyed, so the reference it holds stays valid.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  TrackAsk ask{.Src = "s1", .From = 0, .To = 9, .FPS = 25, .X = 0.5, .Y = 0.5, .W = 0.2, .H = 0.2};
  auto stopped = trackRead(f.Srv(), stop.get_token(), ask);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), errs::Kind::cancelled) << stopped.error().message();
  // The clock started before the first of the three reads. Staying under 20 seconds shows that
  // none of them waited for the script's 30-second sleep to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace tulvo::oprun
