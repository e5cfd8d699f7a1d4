/*
 * Runs the mix, matte and second kernels on tiny pictures and compares what they leave in the
 * buffers with values worked out by hand. Each test fills the engine's slots, records one pass,
 * submits it and only then reads back. The passes write into the buffers they read, so the table
 * tests fill them afresh for each case. The node cases are built by small helpers that start from
 * a matrix grade and change single fields.
 */
#include "gpu/src/engine/mixing.h"

#include <gtest/gtest.h>

#include "gpu/src/engine/engine_test.h"

namespace tulvo::gpu {
namespace {

using testing::expectNear;
using testing::filled;
using testing::readBack;
using testing::testEngine;

// One pixel before and after mixing. The layer is premultiplied red, green, blue and alpha; the
// canvas is three floats without alpha, its coverage kept apart in `cover`.
struct MixCase {
  const char* name;
  Mix mx;  // w and h are set to 1
  std::vector<float> layer, back;
  float cover;
  std::vector<float> want;
  float wantCover;
};

TEST(Mix, OnePixelTable) {
  RenderEngine& engine = testEngine();
  // Without `covered` the canvas counts as opaque and the coverage stays: 0.25 + 0.2 × (1 − 0.5) =
  // 0.35. With it, coverage grows and the colour is divided by the new coverage. In the half
  // covered screen, red is straight 1 over 0.2: coverage becomes 0.5 + 0.5 × 0.5 = 0.75, and (0.25
  // × 1 + 0.25 × 1 + 0.25 × 0.2) / 0.75 = 0.7333. Under a half covered canvas, alpha 0.25 weighs
  // 0.25 / 0.5 = 0.5, so red goes from 0.2 halfway to 1, which is 0.6, and the coverage stays.
  const MixCase cases[] = {
      {"no alpha after opacity",
       {.covered = 1, .af = 0},
       {0.5f, 0.5f, 0.5f, 0.5f},
       {0.2f, 0.3f, 0.4f},
       0.7f,
       {0.2f, 0.3f, 0.4f},
       0.7f},
      {"normal over an opaque canvas",
       {},
       {0.25f, 0.5f, 0.1f, 0.5f},
       {0.2f, 0.2f, 0.2f},
       0.3f,
       {0.35f, 0.6f, 0.2f},
       0.3f},
      {"opacity above 1 raises a to 1 only",
       {.af = 2},
       {0.3f, 0.3f, 0.3f, 0.6f},
       {0.9f, 0, 0.1f},
       0,
       {0.5f, 0.5f, 0.5f},
       0},
      // Straight red 1.8 is cut to 1 before multiplying: 0.4 + (0.4 − 0.4) × 0.5.
      {"straight colour cut to 1",
       {.mode = 1},
       {0.9f, 0.1f, 0.1f, 0.5f},
       {0.4f, 0.4f, 0.4f},
       0,
       {0.4f, 0.24f, 0.24f},
       0},
      {"covered, empty canvas takes the straight colour",
       {.mode = 1, .covered = 1},
       {0.3f, 0.6f, 0.9f, 0.6f},
       {0.8f, 0.8f, 0.8f},
       0,
       {0.5f, 1, 1},
       0.6f},
      {"covered, half covered screen",
       {.mode = 2, .covered = 1},
       {0.5f, 0.25f, 0, 0.5f},
       {0.2f, 0.4f, 0.6f},
       0.5f,
       {0.733333f, 0.533333f, 0.4f},
       0.75f},
      {"under, uncovered is left",
       {.covered = 1, .under = 1},
       {0.5f, 0.5f, 0.5f, 1},
       {0.2f, 0.4f, 0.6f},
       0,
       {0.2f, 0.4f, 0.6f},
       0},
      {"under weighs a by the coverage",
       {.covered = 1, .under = 1},
       {0.25f, 0.125f, 0, 0.25f},
       {0.2f, 0.4f, 0.6f},
       0.5f,
       {0.6f, 0.45f, 0.3f},
       0.5f},
      {"mode 10 is normal",
       {.mode = 10},
       {0.4f, 0.4f, 0.4f, 0.8f},
       {0.9f, 0.9f, 0.9f},
       0,
       {0.58f, 0.58f, 0.58f},
       0},
      {"mode 200 is normal",
       {.mode = 200},
       {0.4f, 0.4f, 0.4f, 0.8f},
       {0.9f, 0.9f, 0.9f},
       0,
       {0.58f, 0.58f, 0.58f},
       0},
      // Opaque layers: the canvas becomes blend(s, b) channel by channel.
      {"multiply", {.mode = 1}, {0.5f, 0.25f, 1, 1}, {0.4f, 0.8f, 0.5f}, 0, {0.2f, 0.2f, 0.5f}, 0},
      {"screen", {.mode = 2}, {0.5f, 0, 1, 1}, {0.4f, 0.3f, 0.5f}, 0, {0.7f, 0.3f, 1}, 0},
      {"overlay",
       {.mode = 3},
       {0.25f, 0.25f, 0.75f, 1},
       {0.4f, 0.8f, 0.5f},
       0,
       {0.2f, 0.7f, 0.75f},
       0},
      {"soft light",
       {.mode = 4},
       {0.75f, 0.25f, 0.5f, 1},
       {0.4f, 0.4f, 0.8f},
       0,
       {0.52f, 0.32f, 0.8f},
       0},
      {"hard light",
       {.mode = 5},
       {0.25f, 0.75f, 0.5f, 1},
       {0.8f, 0.4f, 0.2f},
       0,
       {0.4f, 0.7f, 0.2f},
       0},
      {"add", {.mode = 6}, {0.75f, 0.25f, 0, 1}, {0.4f, 0.4f, 0}, 0, {1, 0.65f, 0}, 0},
      {"difference",
       {.mode = 7},
       {0.25f, 0.75f, 0.5f, 1},
       {0.8f, 0.4f, 0.5f},
       0,
       {0.55f, 0.35f, 0},
       0},
      {"darken",
       {.mode = 8},
       {0.25f, 0.75f, 0.5f, 1},
       {0.8f, 0.4f, 0.5f},
       0,
       {0.25f, 0.4f, 0.5f},
       0},
      {"lighten",
       {.mode = 9},
       {0.25f, 0.75f, 0.5f, 1},
       {0.8f, 0.4f, 0.5f},
       0,
       {0.8f, 0.75f, 0.5f},
       0},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GpuBuffer& layer = filled(engine, Slot::layer, c.layer);
    const GpuBuffer& canvas = filled(engine, Slot::canvas, c.back);
    const GpuBuffer& cover = filled(engine, Slot::cover, std::vector<float>{c.cover});
    Mix mx = c.mx;
    // One pixel and no box make MixPass record the single item 0, of whose four pixels only the
    // first exists.
    mx.w = mx.h = 1;
    Recording rec = engine.Record();
    MixPass(rec, mx, layer, canvas, cover);
    engine.Submit(rec);
    // The coverage is checked in every case, since the modes that must leave it alone matter as
    // much as the one that raises it.
    expectNear(readBack<float>(engine, canvas, 3), c.want);
    expectNear(readBack<float>(engine, cover, 1), {c.wantCover});
  }
}

TEST(Mix, ReachesEveryPixelAndOnlyThose) {
  RenderEngine& engine = testEngine();
  // 306 pixels are no multiple of four: the pass runs 77 items, which reach over 308 pixels, so
  // the kernel itself must stop at the last real one.
  const std::uint32_t w = 17, h = 18;
  std::vector<float> layer(w * h * 4 + 4, 0), back(w * h * 3 + 3, 0);
  // The loop runs one pixel past the picture on purpose. That extra opaque red pixel would turn
  // the canvas's spare pixel to 1 if the kernel mixed it.
  for (std::size_t i = 0; i <= w * h; ++i) layer[4 * i] = layer[4 * i + 3] = 1;
  Recording rec = engine.Record();
  const GpuBuffer& lay = filled(engine, Slot::layer, layer);
  const GpuBuffer& canvas = filled(engine, Slot::canvas, back);
  const GpuBuffer& cover = filled(engine, Slot::cover, std::vector<float>(w * h + 1, 0));
  MixPass(rec, Mix{.w = w, .h = h}, lay, canvas, cover);
  engine.Submit(rec);
  auto got = readBack<float>(engine, canvas, back.size());
  for (std::size_t i = 0; i < w * h; ++i) ASSERT_EQ(got[3 * i], 1.0f) << i;
  EXPECT_EQ(got[3 * w * h], 0.0f);  // the pixel past w × h is not touched
}

// With kind 0 the pass writes the plane from the layer; the apply cases go the other way and scale
// the layer by the plane. Both buffers are compared, so a pass that changes its source fails too.
TEST(Matte, MakesAndAppliesPlanes) {
  RenderEngine& engine = testEngine();
  struct Case {
    const char* name;
    Matte mt;
    std::vector<float> lay;
    float plane;
    std::vector<float> wantLay;
    float wantPlane;
  };
  // White at half alpha, premultiplied. Its luma is 0.5 as stored but would be 1 if the kernel
  // divided by alpha first.
  const std::vector<float> halfWhite = {0.5f, 0.5f, 0.5f, 0.5f};
  // A starting plane of 9 shows up if the kernel fails to write it. Inversion comes after the
  // alpha factor: 1 − 0.3 × 0 = 1, where the other order would give 0.7 × 0 = 0. Applying 0.5
  // takes 0.4 to 0.2 and alpha 0.8 to 0.4.
  const Case cases[] = {
      {"luma on premultiplied colour", {.luma = 1}, halfWhite, 9, halfWhite, 0.5f},
      {"luma times alpha", {.luma = 1, .alpha = 0.5f}, halfWhite, 9, halfWhite, 0.25f},
      {"alpha, inverted", {.inv = 1}, {1, 1, 1, 0.3f}, 9, {1, 1, 1, 0.3f}, 0.7f},
      {"alpha 0 inverted is 1", {.inv = 1, .alpha = 0}, {1, 1, 1, 0.3f}, 9, {1, 1, 1, 0.3f}, 1},
      {"apply below 1 scales all four",
       {.kind = 1},
       {0.4f, 0.2f, 0.1f, 0.8f},
       0.5f,
       {0.2f, 0.1f, 0.05f, 0.4f},
       0.5f},
      {"apply at 1 leaves it",
       {.kind = 1},
       {0.4f, 0.2f, 0.1f, 0.8f},
       1,
       {0.4f, 0.2f, 0.1f, 0.8f},
       1},
      {"apply above 1 leaves it",
       {.kind = 2},
       {0.4f, 0.2f, 0.1f, 0.8f},
       1.5f,
       {0.4f, 0.2f, 0.1f, 0.8f},
       1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GpuBuffer& lay = filled(engine, Slot::layer, c.lay);
    const GpuBuffer& plane = filled(engine, Slot::mplane, std::vector<float>{c.plane});
    Matte mt = c.mt;
    mt.w = mt.h = 1;
    Recording rec = engine.Record();
    engine.matte_pass(rec, lay, plane, mt);
    engine.Submit(rec);
    expectNear(readBack<float>(engine, lay, 4), c.wantLay);
    expectNear(readBack<float>(engine, plane, 1), {c.wantPlane});
  }
}

// Node helpers: a matrix grade m·(c, 1) per row.
Node graded(Vec4 r, Vec4 g, Vec4 b, float mix = 1) {
  // The last float of key1 is the node's mix: at 0.5 a pixel goes only halfway to its grade, and a
  // mix of 0 would hide the grade altogether.
  return Node{.m0 = r, .m1 = g, .m2 = b, .key1 = {0, 0, 0.02f, mix}, .flags = nodeGraded};
}
Node scaled(float k, float mix = 1) {
  return graded({k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0}, mix);
}
// The fourth column is multiplied by 1, so d is added to each straight channel.
Node offset(float d) { return graded({1, 0, 0, d}, {0, 1, 0, d}, {0, 0, 1, d}); }
// Still flagged as graded but changes no colour, which lets the wheel, curve and LUT cases show
// their own effect alone.
Node identity() { return scaled(1); }
Node toBlack() { return scaled(0); }

// One pixel sent through a chain of nodes. The default table is only there to be bound, for cases
// whose nodes use no curve or LUT, and the default plane of 1 weakens nothing.
struct SecondCase {
  const char* name;
  std::vector<Node> nodes;
  std::vector<float> pixel;  // premultiplied
  std::vector<float> want;
  std::vector<float> tables = std::vector<float>(4, 0);
  float plane = 1;
};

std::vector<SecondCase> secondCases() {
  std::vector<SecondCase> out;
  // The colour is nonzero although alpha is 0, so a node that ran here would show as black.
  out.push_back(
      {"transparent pixel untouched", {toBlack()}, {0.3f, 0.2f, 0.1f, 0}, {0.3f, 0.2f, 0.1f, 0}});
  out.push_back({"plain node keeps a serial chain",
                 {Node{.key1 = {0, 0, 0.02f, 1}}},
                 {0.2f, 0.3f, 0.4f, 0.5f},
                 {0.2f, 0.3f, 0.4f, 0.5f}});
  // The parallel node grades the same input as the serial one, not its result. Red 0.4 gives 0.4 ×
  // 0.5 = 0.2 and 0.4 + 0.2 = 0.6, average 0.4; green 0.6 gives 0.3 and 0.8, average 0.55.
  Node parallel = offset(0.2f);
  parallel.mode = 1;
  out.push_back({"serial then parallel average their grades",
                 {scaled(0.5f), parallel},
                 {0.4f, 0.6f, 0.8f, 1},
                 {0.4f, 0.55f, 0.7f, 1}});
  // Grades work on straight colour: 0.2 / 0.5 = 0.4 is halved to 0.2, mix 0.5 stops at 0.3, and
  // multiplying by alpha again gives 0.15.
  Node layer = scaled(0.5f, 0.5f);
  layer.mode = 2;
  out.push_back({"layer node at mix 0.5 goes halfway",
                 {Node{.key1 = {0, 0, 0.02f, 1}}, layer},
                 {0.2f, 0.3f, 0.4f, 0.5f},
                 {0.15f, 0.225f, 0.3f, 0.5f}});
  // With no earlier node to average with, the grade must apply in full and give black.
  Node firstParallel = toBlack();
  firstParallel.mode = 1;
  out.push_back(
      {"the first node counts as serial", {firstParallel}, {0.4f, 0.6f, 0.8f, 1}, {0, 0, 0, 1}});

  // Keys on a grade to black: passing keys blacken the pixel, rejecting ones keep it.
  auto keyed = [](Vec4 key0, Vec4 key1, std::uint32_t tests) {
    // key0 begins with the hue's centre and full width, so 0.2 means 0.1 to either side; key1
    // begins with the luma band's two ends. Only the tests whose flags are passed take part, so
    // the other key values may stay 0.
    Node n = toBlack();
    n.key0 = key0;
    n.key1 = key1;
    n.flags |= nodeKeyed | tests;
    return n;
  };
  const float tiny = 0.001f;
  // The pixel's hue is 0.12 / 6 = 0.02, which lies 0.07 from 0.95 going round through 1. A plain
  // difference would be 0.93 and reject it.
  out.push_back({"hue key wraps round: 0.02 inside 0.95 ± 0.1",
                 {keyed({0.95f, 0.2f, 0, 0}, {0, 0, tiny, 1}, nodeHueTest)},
                 {1, 0.12f, 0, 1},
                 {0, 0, 0, 1}});
  // Green is largest, so the hue is (2 − 0.8) / 6 = 0.2, a distance of 0.25 from the centre and
  // outside the 0.1 allowed.
  out.push_back({"hue key rejects 0.2",
                 {keyed({0.95f, 0.2f, 0, 0}, {0, 0, tiny, 1}, nodeHueTest)},
                 {0.8f, 1, 0, 1},
                 {0.8f, 1, 0, 1}});
  // Grey has no hue of its own; counting it as 0 puts it inside 0 ± 0.05.
  out.push_back({"grey has hue 0",
                 {keyed({0, 0.1f, 0, 0}, {0, 0, tiny, 1}, nodeHueTest)},
                 {0.5f, 0.5f, 0.5f, 1},
                 {0, 0, 0, 1}});
  out.push_back({"grey has saturation 0",
                 {keyed({0, 0, 0.5f, 0}, {0, 0, tiny, 1}, nodeSatTest)},
                 {0.5f, 0.5f, 0.5f, 1},
                 {0.5f, 0.5f, 0.5f, 1}});
  // Luma 0.5 inside [0.4, 0.6]; inverted, the key keeps it.
  out.push_back({"luma band passes",
                 {keyed({}, {0.4f, 0.6f, tiny, 1}, nodeLumaTest)},
                 {0.5f, 0.5f, 0.5f, 1},
                 {0, 0, 0, 1}});
  out.push_back({"inverted luma band",
                 {keyed({}, {0.4f, 0.6f, tiny, 1}, nodeLumaTest | nodeInvert)},
                 {0.5f, 0.5f, 0.5f, 1},
                 {0.5f, 0.5f, 0.5f, 1}});
  // A window plane of 0.25 blackens a quarter of the way.
  Node windowed = toBlack();
  // A plane of 1 reads the one float uploaded for this case: 0.4 × (1 − 0.25) = 0.3.
  windowed.plane = 1;
  SecondCase window{"window plane", {windowed}, {0.4f, 0.8f, 0.2f, 1}, {0.3f, 0.6f, 0.15f, 1}};
  window.plane = 0.25f;
  out.push_back(window);

  // Wheels: 0.3 × 2 × 0.9 + 0.1 = 0.64; gamma 1 takes its square root; gain 10 clamps to 1.
  Node wheels = identity();
  wheels.flags |= nodeWheels;
  // The factor 0.9 is 1 − lift, so lift raises dark values and leaves 1 in place. A gamma of 0
  // changes nothing, as red shows.
  wheels.gain = {2, 2, 10, 0};
  wheels.lift = {0.1f, 0.1f, 0, 0};
  wheels.gamma = {0, 1, 0, 0};
  out.push_back({"wheels", {wheels}, {0.3f, 0.3f, 0.3f, 1}, {0.64f, 0.8f, 1, 1}});

  // Curves after a zero start: red ramps to 0.5 with a last entry of 0.77, green is 1 − v.
  std::vector<float> curves(3 * 1025 + 1, 0);
  // 1025 entries cover 0 to 1 in 1024 steps, so the value 1 has an entry of its own. The three
  // channels follow one another, starting at 1, 1026 and 2051.
  for (int i = 0; i <= 1024; ++i) {
    curves[1 + i] = 0.5f * i / 1024;
    curves[1 + 1025 + i] = 1 - float(i) / 1024;
    curves[1 + 2050 + i] = float(i) / 1024;
  }
  // Off the ramp, which would end at 0.5, so reading or blending in the entry before it gives a
  // visibly different red.
  curves[1 + 1024] = 0.77f;
  Node curved = identity();
  curved.curve = 2;  // 1 + the index of the first red entry
  out.push_back({"curve at exactly 1 reads the last entry",
                 {curved},
                 {1, 0.25f, 0.5f, 1},
                 {0.77f, 0.75f, 0.5f, 1},
                 curves});

  // A 2-point LUT (r/2, g/4 + 0.1, b) at red 1: the top cell with fraction 1; half strength.
  std::vector<float> lut;
  // Red runs fastest and blue slowest, three floats a point, 24 in all; another loop order would
  // swap the axes.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) {
        lut.push_back(r * 0.5f);
        lut.push_back(g * 0.25f + 0.1f);
        lut.push_back(b);
      }
  Node luted = identity();
  // Counted from 1 like `curve`, so this LUT starts at the table's first float. The cube gives
  // (0.5, 0.1, 0.5) for (1, 0, 0.5), and half strength moves the pixel halfway there: (0.75, 0.05,
  // 0.5).
  luted.lut = 1;
  luted.lutn = 2;
  luted.lutmix = 0.5f;
  out.push_back(
      {"LUT at 1 with half strength", {luted}, {1, 0, 0.5f, 1}, {0.75f, 0.05f, 0.5f, 1}, lut});
  return out;
}

TEST(Second, NodeChainTable) {
  RenderEngine& engine = testEngine();
  for (const SecondCase& c : secondCases()) {
    SCOPED_TRACE(c.name);
    const GpuBuffer& lay = filled(engine, Slot::layer, c.pixel);
    const GpuBuffer& tables = filled(engine, Slot::tables, c.tables);
    const GpuBuffer& planes = filled(engine, Slot::planes, std::vector<float>{c.plane});
    Recording rec = engine.Record();
    // The count must match the list, since SecondPass runs the smaller of the two.
    Sec sc{.w = 1, .h = 1, .n = static_cast<std::uint32_t>(c.nodes.size())};
    SecondPass(rec, sc, c.nodes, lay, tables, planes);
    engine.Submit(rec);
    expectNear(readBack<float>(engine, lay, 4), c.want, 1e-4f);
  }
}

}  // namespace
}  // namespace tulvo::gpu
