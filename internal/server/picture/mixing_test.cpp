/*
 * Checks Mix, progOf and secondaries on pictures of a few pixels, small enough to work out each
 * expected value by hand. Layer buffers hold premultiplied RGBA floats; a canvas holds three
 * straight colour floats a pixel, with an optional coverage plane beside it. blended, mixOne and
 * node build the inputs, and the expected values are written out as formulas next to them. Tests
 * named "ToTheBit" compare memory instead of allowing a tolerance, so a change in the order or
 * width of the float operations in Mix can fail them even where the picture looks the same.
 */
#include "internal/server/picture/mixing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/render/blend.h"
#include "internal/testdir/testdir.h"

namespace tulvo::picture {
namespace {

// An empty blend leaves the clip without a layer record at all, so Mix has to fall back to normal
// mixing for it. Any other name gives a layer of full opacity and scale.
engine::Clip blended(const std::string& blend, bool adjustment = false) {
  engine::Clip c;
  c.id = "c1";
  c.adjustment = adjustment;
  if (!blend.empty()) {
    engine::Layer l;
    l.opacity = l.scale = 1;
    l.blend = blend;
    c.layer = l;
  }
  return c;
}

// One pixel: the canvas colour d (grey) at coverage c (none without), the
// layer's straight colour e at alpha la, mixed at strength s.
struct Pixel {
  float colour;
  std::optional<float> coverage;
};
// An empty alpha vector tells Mix that the canvas has no coverage plane. The colour is multiplied
// by la because Mix takes premultiplied layers: e 0.9 at la 0.5 goes in as 0.45. All channels
// start equal, so red and green must still agree afterwards, and red stands for the pixel.
Pixel mixOne(const engine::Clip& clip, float d, std::optional<float> c, float e, float la,
             double s) {
  std::vector<float> canvas{d, d, d};
  std::vector<float> alpha;
  if (c) alpha = {*c};
  const std::vector<float> buf{e * la, e * la, e * la, la};
  Mix(canvas, alpha, buf, 1, 1, clip, s);
  EXPECT_FLOAT_EQ(canvas[1], canvas[0]);
  return {canvas[0], c ? std::optional(alpha[0]) : std::nullopt};
}

TEST(MixTest, Formulas) {
  struct Case {
    const char* what;
    engine::Clip clip;
    float d;
    std::optional<float> c;
    float e, la;
    double s;
    float want;
    std::optional<float> wantCoverage;
  };
  const std::vector<Case> cases{
      {"add is capped", blended("add"), 0.6f, std::nullopt, 0.7f, 1, 1, 1, std::nullopt},
      {"add is capped over opaque coverage", blended("add"), 0.6f, 1.0f, 0.7f, 1, 1, 1, 1.0f},
      {"a colour above 1 mixes as 1", blended(""), 0.3f, std::nullopt, 1.5f, 1, 1, 1, std::nullopt},
      {"soft light", blended("soft_light"), 0.2f, std::nullopt, 0.75f, 1, 1, 0.28f, std::nullopt},
      {"alpha times strength", blended("normal"), 0.2f, std::nullopt, 1, 0.5f, 0.5,
       0.2f + 0.8f * 0.25f, std::nullopt},
      {"strength 0 leaves the pixel", blended("add"), 0.2f, 0.4f, 1, 1, 0, 0.2f, 0.4f},
      // k = 0.25, r = 0.75: (0.9 · 0.5 + 0.3 · 0.25) / 0.75.
      {"half over half coverage", blended(""), 0.3f, 0.5f, 0.9f, 0.5f, 1, 0.7f, 0.75f},
      {"multiply weighs the blend by the coverage", blended("multiply"), 0.5f, 0.5f, 0.8f, 1, 1,
       (0.8f * 0.5f - 0.8f) * 0.5f + 0.8f, 1.0f},
      {"adjustment over no coverage", blended("add", true), 0.4f, 0.0f, 1, 1, 1, 0.4f, 0.0f},
      // Its own strength is a / c = 0.5.
      {"adjustment over half coverage", blended("multiply", true), 0.4f, 0.5f, 0.5f, 0.25f, 1,
       0.4f + (0.2f - 0.4f) * 0.5f, 0.5f},
      {"adjustment without a coverage plane", blended("screen", true), 0.5f, std::nullopt, 0.5f, 1,
       1, 0.75f, std::nullopt},
  };
  for (const Case& c : cases) {
    const Pixel got = mixOne(c.clip, c.d, c.c, c.e, c.la, c.s);
    EXPECT_NEAR(got.colour, c.want, 1e-6) << c.what;
    // Mix may neither add a coverage plane nor drop one; the values are compared only when both
    // sides have one.
    EXPECT_EQ(got.coverage.has_value(), c.wantCoverage.has_value()) << c.what;
    if (got.coverage && c.wantCoverage) {
      EXPECT_NEAR(*got.coverage, *c.wantCoverage, 1e-6) << c.what;
    }
  }
}

// A blend mode needs a colour below it. At coverage 0 the canvas's 0.8 must have no influence, so
// the layer's straight 0.3 comes out whatever the mode, and the coverage becomes the layer's alpha
// of 0.5.
TEST(MixTest, OnAnEmptyCoveredCanvasTheColourGoesInUnchangedInEveryMode) {
  for (const char* mode : {"", "normal", "multiply", "screen", "overlay", "soft_light",
                           "hard_light", "add", "difference", "darken", "lighten", "glow"}) {
    const Pixel got = mixOne(blended(mode), 0.8f, 0.0f, 0.3f, 0.5f, 1);
    EXPECT_NEAR(got.colour, 0.3f, 1e-6) << mode;
    EXPECT_NEAR(*got.coverage, 0.5f, 1e-6) << mode;
  }
}

// The width is odd, so pixel i and the pixel below it, i + 3, differ in parity. A worker that read
// or wrote one row off would therefore swap red and grey pixels, and the index printed on failure
// shows where.
TEST(MixTest, RowsOfAWiderCanvasMixTheirOwnPixels) {
  // 3 × 20, so the rows are split over workers.
  const int W = 3, H = 20;
  std::vector<float> canvas(W * H * 3, 0.5f), alpha(W * H, 1), buf(W * H * 4, 0);
  for (int i = 0; i < W * H; ++i)
    if (i % 2) buf[i * 4] = buf[i * 4 + 3] = 1;  // opaque red on odd pixels
  Mix(canvas, alpha, buf, W, H, blended(""), 1);
  for (int i = 0; i < W * H; ++i) {
    EXPECT_FLOAT_EQ(canvas[i * 3], i % 2 ? 1 : 0.5f) << i;
    EXPECT_FLOAT_EQ(canvas[i * 3 + 1], i % 2 ? 0 : 0.5f) << i;
  }
}

// Bytes are compared, so even 0 and −0 count as different. The layer has a −0 as a colour and one
// as an alpha to reach those cases. A fresh mix takes the colour below as 0 whatever the canvas
// held, so clear pixels must come out as 0 there and keep their old value otherwise.
TEST(MixTest, NormalModeWithoutCoverageGivesItsFormulaToTheBit) {
  // under + (min(1, colour / alpha) − under) · min(1, alpha · s) in floats,
  // channel by channel, for opaque, faint, clear and overbright pixels.
  const std::vector<std::array<float, 4>> layer{
      {0.3f, 0.7f, 1, 1},     {0.1f, 0.2f, 0.05f, 0.3f}, {0.5f, 0, 0, 0},
      {1.5f, -0.0f, 0.2f, 1}, {0.9f, 0.6f, 1.2f, 0.6f},  {0.2f, 0.2f, 0.2f, -0.0f}};
  const int n = static_cast<int>(layer.size());
  std::vector<float> buf;
  for (const auto& px : layer) buf.insert(buf.end(), px.begin(), px.end());
  for (double s : {1.0, 0.6})
    for (bool fresh : {false, true}) {
      std::vector<float> canvas(static_cast<std::size_t>(n) * 3);
      for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<float>(i % 5) / 7;
      const std::vector<float> before = canvas;
      Mix(canvas, {}, buf, n, 1, blended(""), s, fresh);
      for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 3; ++ch) {
          // The strength is narrowed to float before it is multiplied; multiplying in double and
          // rounding afterwards could change the last bit.
          const float la = layer[i][3], strength = static_cast<float>(s);
          const float under = fresh ? 0.0f : before[i * 3 + ch];
          float want = under;
          // Clear pixels are skipped before the division, since 0 / 0 would give a colour that is
          // not a number.
          if (la * strength > 0) {
            const float e = std::min(1.0f, layer[i][ch] / la), a = std::min(1.0f, la * strength);
            want = under + (e - under) * a;
          }
          EXPECT_EQ(0, std::memcmp(&canvas[i * 3 + ch], &want, sizeof want))
              << "pixel " << i << " channel " << ch << " at " << s << (fresh ? " fresh" : "");
        }
    }
}

// Both factors of the expected value come from the same BlendCh that the renderer offers for one
// channel, so this ties Mix to that function rather than to a second copy of each mode's formula.
// BlendCh takes the layer's colour first and the canvas's second; the order matters in modes such
// as overlay and hard light.
TEST(MixTest, EveryBlendModeWithoutCoverageGivesItsFormulaToTheBit) {
  // under + (blend(min(1, colour / alpha), under) − under) · min(1, alpha · s)
  // channel by channel, the layer's colours on each side of a half and the
  // canvas's too, some past 1.
  const std::vector<std::array<float, 4>> layer{{0.3f, 0.7f, 1, 1},       {0.1f, 0.2f, 0.05f, 0.3f},
                                                {0.5f, 0.45f, 0.55f, 1},  {1.5f, 0, 0.2f, 1},
                                                {0.9f, 0.6f, 1.2f, 0.6f}, {0.2f, 0.2f, 0.2f, 0},
                                                {0.05f, 0.95f, 0.5f, 1}};
  const int n = static_cast<int>(layer.size());
  std::vector<float> buf;
  for (const auto& px : layer) buf.insert(buf.end(), px.begin(), px.end());
  for (const char* mode : {"multiply", "screen", "overlay", "soft_light", "hard_light", "add",
                           "difference", "darken", "lighten"})
    for (double s : {1.0, 0.6}) {
      std::vector<float> canvas(static_cast<std::size_t>(n) * 3);
      // Because 7 and 13 share no factor, 13 channels in a row take each of the values 0, 0.1 up
      // to 1.2 once, so the 21 channels cover both sides of a half and two values above 1.
      for (std::size_t i = 0; i < canvas.size(); ++i)
        canvas[i] = static_cast<float>((i * 7) % 13) / 10;
      const std::vector<float> before = canvas;
      Mix(canvas, {}, buf, n, 1, blended(mode), s);
      for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 3; ++ch) {
          const float la = layer[i][3], strength = static_cast<float>(s);
          const float under = before[i * 3 + ch];
          float want = under;
          if (la * strength > 0) {
            const float e = std::min(1.0f, layer[i][ch] / la), a = std::min(1.0f, la * strength);
            want = under + (render::BlendCh(BlendMode(mode), e, under) - under) * a;
          }
          EXPECT_EQ(0, std::memcmp(&canvas[i * 3 + ch], &want, sizeof want))
              << mode << " pixel " << i << " channel " << ch << " at " << s;
        }
    }
}

// The same layer is mixed twice: over a canvas cleared to 0, and over garbage with the fresh flag
// set. Both must give the same bytes.
TEST(MixTest, AFreshCanvasMixesAsAClearedOneToTheBit) {
  // A layer of every kind of pixel: none, faint, half and whole coverage,
  // over a canvas of garbage that a fresh mix must not read.
  constexpr int W = 4, H = 3;
  std::vector<float> buf(W * H * 4);
  // Alpha runs through 0, 1/3, 2/3 and 1 along each row, and the colours are premultiplied by it.
  for (int i = 0; i < W * H; ++i) {
    const float a = static_cast<float>(i % 4) / 3;
    for (int ch = 0; ch < 3; ++ch) buf[i * 4 + ch] = a * static_cast<float>((i * 7 + ch) % 10) / 9;
    buf[i * 4 + 3] = a;
  }
  for (const auto& [clip, covered, s] :
       std::vector<std::tuple<engine::Clip, bool, double>>{{blended(""), false, 1},
                                                           {blended(""), true, 0.6},
                                                           {blended("screen"), false, 0.8},
                                                           {blended("multiply"), true, 1},
                                                           {blended("", true), true, 1}}) {
    std::vector<float> canvas(W * H * 3, 0), alpha(covered ? W * H : 0, 0);
    Mix(canvas, alpha, buf, W, H, clip, s);
    // Not-a-number spreads through any arithmetic, so one read of the old canvas would show in the
    // result. The old coverage of 7 is outside the range of a real one and gives a wrong mix if it
    // is read. The adjustment case changes nothing over no coverage, yet the fresh canvas must
    // still come out as zeros.
    std::vector<float> freshCanvas(W * H * 3, std::nanf("")), freshAlpha(alpha.size(), 7);
    Mix(freshCanvas, freshAlpha, buf, W, H, clip, s, true);
    const std::string what = (clip.layer ? clip.layer->blend : "") + (covered ? " covered" : "");
    EXPECT_EQ(0, std::memcmp(canvas.data(), freshCanvas.data(), canvas.size() * sizeof(float)))
        << what;
    if (covered) {
      EXPECT_EQ(0, std::memcmp(alpha.data(), freshAlpha.data(), alpha.size() * sizeof(float)))
          << what;
    }
  }
}

// A null grade is a success that holds a null program, so callers have to test the pointer as well
// as the result. The folder does not exist, which does no harm as long as the grade names no LUT.
TEST(ProgOfTest, FieldsOfTheProgram) {
  auto none = progOf(nullptr, "/nowhere");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, nullptr);

  engine::Grade g;
  g.exposure = 1;
  g.lut_mix = 0.5;  // no LUT: the mix stays whole
  auto p = progOf(&g, "/nowhere");
  ASSERT_TRUE(p.ok()) << p.error().message();
  // Exposure counts in stops, so 1 doubles the colour and shows as 2 on the matrix's diagonal.
  EXPECT_DOUBLE_EQ((*p)->M[0][0], 2);
  EXPECT_FALSE((*p)->Wheels);
  EXPECT_EQ((*p)->Mix, 1);
  EXPECT_EQ((*p)->Curve, nullptr);
  EXPECT_EQ((*p)->Lut, nullptr);
  EXPECT_EQ((*p)->G, g);

  // One component of one wheel away from its default is enough to turn the wheels on.
  g.gamma[2] = 0.1;
  EXPECT_TRUE((*progOf(&g, "/nowhere"))->Wheels);
}

// The samples of red, green and blue lie one after the other, kCurveSamples each, and sample 1024
// stands for an input of 1. The order of the curves matters: red of 1 becomes 0.5 on the master
// and 1 on its own curve, while the other way round it would end at 0.5. Blue has no curve of its
// own, so 0.5 is only halved, to 0.25.
TEST(ProgOfTest, ChannelCurvesRunOnTheMasterCurve) {
  engine::Grade g;
  engine::Curves cv;
  cv.m = {{0, 0}, {1, 0.5}};          // halves
  cv.r = {{0, 0}, {0.5, 1}, {1, 1}};  // doubles up to 0.5
  g.curves = cv;
  auto p = progOf(&g, "/nowhere");
  ASSERT_TRUE(p.ok());
  const CurveSamples& s = *(*p)->Curve;
  EXPECT_FLOAT_EQ(s[1024], 1);                     // red of 1: master 0.5, then 1
  EXPECT_FLOAT_EQ(s[kCurveSamples + 1024], 0.5f);  // green has only the master
  EXPECT_FLOAT_EQ(s[2 * kCurveSamples + 512], 0.25f);
  EXPECT_FLOAT_EQ(s[0], 0);
}

TEST(ProgOfTest, LutsAreReadFromTheProjectOrFail) {
  testdir::TempDir dir("tulvo-progof");
  std::filesystem::create_directories(dir / "LUTs");
  // Swaps red and blue.
  std::ofstream(dir / "LUTs/swap.cube") << "LUT_3D_SIZE 2\n"
                                           "0 0 0\n0 0 1\n0 1 0\n0 1 1\n"
                                           "1 0 0\n1 0 1\n1 1 0\n1 1 1\n";
  engine::Grade g;
  // The name is looked up in the project's LUTs folder. With a LUT present lut_mix is kept as
  // given, where the grade without one above got 1.
  g.lut = "swap.cube";
  g.lut_mix = 0.25;
  auto p = progOf(&g, dir.path);
  ASSERT_TRUE(p.ok()) << p.error().message();
  ASSERT_NE((*p)->Lut, nullptr);
  EXPECT_EQ((*p)->Lut->N, 2);
  EXPECT_FLOAT_EQ((*p)->Mix, 0.25f);

  g.lut = "gone.cube";
  auto missing = progOf(&g, dir.path);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message().find("gone.cube"), std::string::npos)
      << missing.error().message();
  g.lut = "../swap.cube";
  EXPECT_FALSE(progOf(&g, dir.path).ok());
}

// Grade nodes over one grey pixel of colour 0.2 at alpha 0.5.
engine::Secondary node(double exposure, std::string mode = "", double mix = 0) {
  engine::Secondary s;
  s.grade.exposure = exposure;
  s.mode = std::move(mode);
  s.mix = mix;
  return s;
}

// A serial node starts a group and grades the result so far. Parallel nodes grade the group's
// input and join its mean: 0.4 and 0.8 give 0.6. A layer node also grades the group's input but is
// laid over the result by its mix: 0.4 + (0.8 − 0.4) · 0.25 = 0.5. Nodes that are off are passed
// over before their LUT is opened, so a missing file there is no error.
TEST(SecondariesTest, GroupsOfNodes) {
  // Exposure 1 takes 0.2 to 0.4, exposure 2 to 0.8.
  engine::Secondary off = node(3);
  off.off = true;
  engine::Secondary inverted = node(1);
  inverted.invert = true;
  engine::Secondary broken = node(1);
  broken.grade.lut = "gone.cube";
  broken.off = true;
  struct Case {
    const char* what;
    std::vector<engine::Secondary> nodes;
    float want;
  };
  const std::vector<Case> cases{
      {"one serial node", {node(1)}, 0.4f},
      {"a serial then a parallel node: the mean", {node(1), node(2, "parallel")}, 0.6f},
      {"three in a group: the running mean",
       {node(1), node(2, "parallel"), node(2, "parallel")},
       (0.4f + 0.8f + 0.8f) / 3},
      {"a first layer node acts serial", {node(1, "layer"), node(2, "parallel")}, 0.6f},
      {"a second serial node grades the result", {node(1), node(1)}, 0.8f},
      {"a new group ends the mean",
       {node(1), node(2, "parallel"), node(0.5)},
       0.6f * std::sqrt(2.0f)},
      {"mix 0 counts as 1", {node(1, "", 0)}, 0.4f},
      {"mix above 1 counts as 1", {node(1, "", 3)}, 0.4f},
      {"half mix", {node(1, "", 0.5)}, 0.3f},
      {"an off node starts no group", {node(1), off, node(2, "parallel")}, 0.6f},
      {"an off node is not read", {broken, node(1)}, 0.4f},
      {"a layer node over the group's result", {node(1), node(2, "layer", 0.25)}, 0.5f},
      {"inverted without a mask does nothing", {inverted}, 0.2f},
      {"an unknown mode grades the group's input", {node(1), node(1, "other")}, 0.4f},
  };
  for (const Case& c : cases) {
    engine::Clip clip;
    clip.secondaries = c.nodes;
    // The first pixel is colour 0.2 at alpha 0.5, premultiplied. The second has alpha 0 but some
    // colour left, and must keep it, since there is no straight colour to divide out.
    std::vector<float> buf{0.1f, 0.1f, 0.1f, 0.5f, 0.3f, 0.3f, 0.3f, 0};
    ASSERT_TRUE(
        secondaries(buf, 2, 1, clip, {.W = 2, .H = 1, .Cx = 1, .Cy = 0.5}, 0, 2, "/none").ok())
        << c.what;
    EXPECT_NEAR(buf[0] / buf[3], c.want, 1e-5) << c.what;
    EXPECT_FLOAT_EQ(buf[3], 0.5f) << c.what;
    EXPECT_EQ(std::vector<float>(buf.begin() + 4, buf.end()),
              (std::vector<float>{0.3f, 0.3f, 0.3f, 0}))
        << c.what << ": a pixel of alpha 0 is left";
  }
}

TEST(SecondariesTest, MasksAndKeysChooseThePixels) {
  // Two opaque pixels, red then green; the frame is the picture.
  const core::Xform here{.W = 2, .H = 1, .Cx = 1, .Cy = 0.5};
  auto expect = [&](const engine::Secondary& s, float red, float green, const char* what) {
    engine::Clip clip;
    clip.secondaries = {s};
    std::vector<float> buf{0.2f, 0, 0, 1, 0, 0.2f, 0, 1};
    ASSERT_TRUE(secondaries(buf, 2, 1, clip, here, 0, 2, "/none").ok()) << what;
    // Index 0 is the first pixel's red and index 5 the second pixel's green, the one channel that
    // is lit in each.
    EXPECT_NEAR(buf[0], red, 1e-5) << what;
    EXPECT_NEAR(buf[5], green, 1e-5) << what;
  };
  engine::Secondary masked = node(1);
  masked.masks = {{.shape = "rect", .x = 0.25, .y = 0.5, .w = 0.5, .h = 1}};
  expect(masked, 0.4f, 0.2f, "the left half");
  masked.invert = true;
  expect(masked, 0.2f, 0.4f, "all but the left half");

  engine::Secondary keyed = node(1);
  keyed.key = engine::Qualifier{.hue = 0, .hue_width = 60};
  expect(keyed, 0.4f, 0.2f, "reds");
}

TEST(SecondariesTest, KeptNodePlanesGradeAsPlanesDrawnAfresh) {
  // Kept by each node's place among all the clip's nodes, off ones too: a
  // plane kept for the wrong node, or not drawn again once its mask moved,
  // grades other pixels than a plane drawn for the frame.
  constexpr int W = 8, H = 4;
  const core::Xform here{.W = W, .H = H, .Cx = W / 2.0, .Cy = H / 2.0};
  engine::Secondary off = node(3);
  off.off = true;
  off.masks = {{.shape = "rect", .x = 0.5, .y = 0.5, .w = 1, .h = 1}};
  engine::Secondary left = node(1);
  left.masks = {{.shape = "rect", .x = 0.25, .y = 0.5, .w = 0.5, .h = 1}};
  engine::Secondary right = node(-1);
  right.masks = {{.shape = "ellipse", .x = 0.7, .y = 0.5, .w = 0.4, .h = 0.8, .feather = 0.1}};
  engine::Clip clip;
  clip.secondaries = {off, left, right};
  std::vector<float> picture;
  for (int i = 0; i < W * H; ++i)
    picture.insert(picture.end(), {0.1f + 0.02f * float(i % W), 0.3f, 0.05f * float(i / W), 1});
  // The cache lives across both passes, so the second one meets planes that were kept for the
  // mask's old place.
  std::vector<MaskCache> kept;
  std::vector<float> first;
  for (const double x : {0.7, 0.4}) {
    clip.secondaries[2].masks[0].x = x;
    std::vector<float> fresh = picture, withKept = picture;
    ASSERT_TRUE(secondaries(fresh, W, H, clip, here, 0, 2, "/none").ok());
    ASSERT_TRUE(secondaries(withKept, W, H, clip, here, 0, 2, "/none", std::nullopt, &kept).ok());
    EXPECT_EQ(0, std::memcmp(fresh.data(), withKept.data(), fresh.size() * sizeof(float)))
        << "the right node's mask at " << x;
    // If moving the mask changed nothing, a stale plane would pass the comparison above unnoticed,
    // so the two passes must differ.
    if (first.empty())
      first = fresh;
    else
      EXPECT_NE(first, fresh) << "the moved mask grades other pixels";
  }
}

// The error names the file, and the buffer is left as it was when a node cannot be prepared.
TEST(SecondariesTest, ANodeWhoseLutIsMissingFails) {
  engine::Clip clip;
  engine::Secondary s = node(1);
  s.grade.lut = "gone.cube";
  clip.secondaries = {s};
  std::vector<float> buf{0.1f, 0.1f, 0.1f, 1};
  const auto st =
      secondaries(buf, 1, 1, clip, {.W = 1, .H = 1, .Cx = 0.5, .Cy = 0.5}, 0, 1, "/none");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().message().find("gone.cube"), std::string::npos) << st.error().message();
  EXPECT_EQ(buf, (std::vector<float>{0.1f, 0.1f, 0.1f, 1}));
}

}  // namespace
}  // namespace tulvo::picture
