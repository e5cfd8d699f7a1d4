// The effect kernels on small pictures, against values worked out by hand
// from each step's arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/render_engine.h"

namespace tulvo::gpu {
namespace {

using testing::filled;
using testing::readBack;
using testing::testEngine;

// The enum is unscoped so that the case tables can name a buffer as plain lay, glo or aux. Inside
// Pictures the members of the same names hide these values, so they need the Buf:: prefix there.
enum Buf { lay, glo, aux };

// The three pictures a step reads and writes.
struct Pictures {
  // Four floats a pixel, row after row. As input a picture may also be a single pixel, which runFx
  // spreads over the frame; as output it has its full size.
  std::vector<float> lay, glo, aux;
  // The reference points into this object, so the Pictures must outlive its use; runCases keeps
  // the result in a local for that reason.
  const std::vector<float>& of(Buf b) const {
    return b == Buf::lay ? lay : b == Buf::glo ? glo : aux;
  }
};

// A picture given as one pixel stands for w × h of it.
std::vector<float> spread(std::vector<float> v, std::size_t n) {
  // The length alone decides: exactly four floats are repeated n times, and a vector of any other
  // length passes through unchecked, so a full picture must already hold n × 4 floats. On a 1 × 1
  // frame both readings give the same result.
  if (v.size() != 4) return v;
  std::vector<float> out;
  for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Runs one effect step on the GPU and returns all three pictures, so a test can also see that a
// step left a buffer alone. The block comes by value, so writing the frame size into it does not
// touch the caller's case.
Pictures runFx(Fx block, std::uint32_t W, std::uint32_t H, const Pictures& in) {
  RenderEngine& engine = testEngine();
  // Widened before the product, which would otherwise be worked out in 32 bits.
  const std::size_t n = std::size_t{W} * H;
  block.w = W;
  block.h = H;
  const GpuBuffer& l = filled(engine, Slot::layer, spread(in.lay, n));
  // fx_pass below is handed only the layer's buffer, so glo and aux are filled, and later read
  // back, through their slots.
  filled(engine, Slot::glo, spread(in.glo, n));
  filled(engine, Slot::aux, spread(in.aux, n));
  Recording rec = engine.Record();
  engine.fx_pass(rec, W, H, l, nullptr, block);
  // The step has to be submitted before the read-backs below, which look for its results.
  engine.Submit(rec);
  Pictures out;
  out.lay = readBack<float>(engine, l, n * 4);
  out.glo = readBack<float>(engine, engine.SlotState(Slot::glo).buffer(), n * 4);
  out.aux = readBack<float>(engine, engine.SlotState(Slot::aux).buffer(), n * 4);
  return out;
}

// pixel counts whole pixels, y × W + x, not floats: on a 5 × 5 frame 12 is x = 2, y = 2. It must
// be below W × H, since runCases indexes without a check.
struct Check {
  Buf buf;
  std::size_t pixel;
  std::array<float, 4> want;
};

struct Case {
  const char* name;
  Fx fx;
  std::uint32_t W, H;
  Pictures in;
  std::vector<Check> checks;
};

// Only the listed pixels are compared, each in all four channels. The tolerance leaves room for
// the expected values, which are written to six decimals at most, and for rounding on the GPU.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Pictures got = runFx(c.fx, c.W, c.H, c.in);
    for (const Check& ck : c.checks) {
      const std::vector<float>& b = got.of(ck.buf);
      for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(b[ck.pixel * 4 + k], ck.want[k], 2e-5f)
            << c.name << ": buffer " << ck.buf << " pixel " << ck.pixel << " channel " << k;
    }
  }
}

// One pixel each, spread over the frame by runFx. As an input, zero is a clear picture.
const std::vector<float> zero = {0, 0, 0, 0};
const std::vector<float> white = {1, 1, 1, 1};

// Colours are premultiplied, which the expected values depend on. Inverting takes a colour from
// its alpha, so white at alpha 0.5 turns to 0.5 − 0.5 = 0 and a clear pixel stays clear. By half,
// 0.2 lands midway between 0.2 and 0.8, at 0.5. Mono weighs the channels by 0.2126, 0.7152 and
// 0.0722; by half, pure green gives 0.5 + 0.3576 = 0.8576 in green and 0.3576 in the others.
TEST(Fxpix, ColourSteps) {
  // Ink has its cut at 0.5: 0.8 takes the tint, 0.2 goes black, and 0.5, right on the cut, gets
  // half the tint. Colour pop turns green into its luma, 0.7152. Dimming multiplies the colour by
  // 0.8 and keeps the alpha.
  runCases({
      {"invert",
       {.kind = 1, .v = 1},
       4,
       1,
       {{1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 1}, zero, zero},
       {{lay, 0, {0, 0, 0, 1}},
        {lay, 1, {0, 0, 0, 0.5f}},
        {lay, 2, {0, 0, 0, 0}},
        {lay, 3, {0.8f, 0.6f, 0.4f, 1}}}},
      {"invert by half",
       {.kind = 1, .v = 0.5f},
       1,
       1,
       {{0.2f, 0.4f, 0.6f, 1}, zero, zero},
       {{lay, 0, {0.5f, 0.5f, 0.5f, 1}}}},
      {"mono",
       {.kind = 2, .v = 1},
       1,
       1,
       {{1, 0, 0, 1}, zero, zero},
       {{lay, 0, {0.2126f, 0.2126f, 0.2126f, 1}}}},
      {"mono by half",
       {.kind = 2, .v = 0.5f},
       1,
       1,
       {{0, 1, 0, 1}, zero, zero},
       {{lay, 0, {0.3576f, 0.8576f, 0.3576f, 1}}}},
      // Pixel 12 is the centre, 11 lies 0.283 out, 0 is a corner.
      {"vignette",
       {.kind = 3, .v = 1},
       5,
       5,
       {white, zero, zero},
       {{lay, 12, {1, 1, 1, 1}},
        {lay, 11, {1, 1, 1, 1}},
        {lay, 0, {0.198251f, 0.198251f, 0.198251f, 1}}}},
      {"scanlines by their period",
       {.kind = 24, .p = {1, 4, 0, 0}},
       1,
       2,
       {white, zero, zero},
       {{lay, 0, {0.978553f, 0.978553f, 0.978553f, 1}},
        {lay, 1, {0.271447f, 0.271447f, 0.271447f, 1}}}},
      {"show matte",
       {.kind = 11},
       3,
       1,
       {{0, 0, 0, 0, 1, 1, 1, 1, 0.2f, 0.1f, 0, 0.5f}, zero, zero},
       {{lay, 0, {0, 0, 0, 1}}, {lay, 1, {1, 1, 1, 1}}, {lay, 2, {0.5f, 0.5f, 0.5f, 1}}}},
      {"colour pop keeps the hue kept, greys the rest",
       {.kind = 12, .p = {1, 0, 0.1f, 0}},
       3,
       1,
       {{1, 0, 0, 1, 0, 1, 0, 1, 0.5f, 0.5f, 0.5f, 1}, zero, zero},
       {{lay, 0, {1, 0, 0, 1}},
        {lay, 1, {0.7152f, 0.7152f, 0.7152f, 1}},
        {lay, 2, {0.5f, 0.5f, 0.5f, 1}}}},
      {"ink",
       {.kind = 13, .tint = {1, 0, 0, 0}, .p = {1, 0.5f, 0, 0}},
       4,
       1,
       {{0.8f, 0.8f, 0.8f, 1, 0.2f, 0.2f, 0.2f, 1, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0}, zero, zero},
       {{lay, 0, {1, 0, 0, 1}},
        {lay, 1, {0, 0, 0, 1}},
        {lay, 2, {0.5f, 0, 0, 1}},
        {lay, 3, {0, 0, 0, 0}}}},
      {"dimming",
       {.kind = 30},
       1,
       1,
       {{0.5f, 0.25f, 1, 1}, zero, zero},
       {{lay, 0, {0.4f, 0.2f, 0.8f, 1}}}},
  });
}

// Grain adds v times the noise: 0.5 × 0.141908 = 0.070954 lifts 0.5 to 0.570954. The third pixel
// shows that a clear one gets no grain.
TEST(Fxpix, GrainIsTheSameNoiseForTheSameFrameAndNeverNegative) {
  // noise(0, 0, 3) + noise(7919, 104729, 3) − 1 = 0.141908; at x = 1, −0.435634.
  runCases({
      {"grain",
       {.kind = 4, .f = 3, .v = 0.5f},
       3,
       1,
       {{0.5f, 0.5f, 0.5f, 1, 0.05f, 0.05f, 0.05f, 1, 0, 0, 0, 0}, zero, zero},
       {{lay, 0, {0.570954f, 0.570954f, 0.570954f, 1}},
        // 0.05 − 0.217817 is cut to 0.
        {lay, 1, {0, 0, 0, 1}},
        {lay, 2, {0, 0, 0, 0}}}},
  });
  // Here f picks the noise. Two runs with f = 9 must agree exactly, with no tolerance, and f = 10
  // must change at least one float among the 64 pixels.
  Fx grain{.kind = 4, .f = 9, .v = 0.3f};
  Pictures in{spread({0.5f, 0.5f, 0.5f, 1}, 64), zero, zero};
  Pictures once = runFx(grain, 8, 8, in), twice = runFx(grain, 8, 8, in);
  EXPECT_EQ(once.lay, twice.lay);
  grain.f = 10;
  EXPECT_NE(runFx(grain, 8, 8, in).lay, once.lay);
}

// In the channel key, alpha falls to 0.65 and the colour with it: 0.2 × 0.65 = 0.13. The pull
// first brings green halfway down to the larger other channel, from 0.6 to 0.4, giving 0.26; with
// i1 = 1 it is skipped and green is 0.6 × 0.65 = 0.39. Part of the way in chroma distance, the
// colour also moves toward its luma: red goes from 0.8 to 0.537186 before the alpha 0.443710 is
// applied.
TEST(Fxpix, Keys) {
  // The luma key's softness lies outside its bounds. With a low bound of 0.6 and softness 0.2,
  // luma 0.5 is (0.5 − 0.4) / 0.2 = 0.5 of the way up. Against a high bound of 0.45 it keeps 0.75,
  // and at half strength 0.875. In the matte case, alpha 0.6 in glo maps to 1 and 0.35 to 0.5;
  // pixel 0 takes its colour from glo, 0.3 / 0.6 = 0.5, while pixel 1 keeps the layer's.
  runCases({
      {"channel key, pure key colour",
       {.kind = 7, .i0 = 1, .p = {1, 0.95f, 0, 0}},
       2,
       1,
       {{0, 1, 0, 1, 1, 0, 0, 1}, zero, zero},
       {{lay, 0, {0, 0, 0, 0}}, {lay, 1, {1, 0, 0, 1}}}},
      {"channel key pulls the key channel",
       {.kind = 7, .i0 = 1, .p = {0.5f, 0.5f, 0, 0}},
       1,
       1,
       {{0.2f, 0.6f, 0.1f, 1}, zero, zero},
       {{lay, 0, {0.13f, 0.26f, 0.065f, 0.65f}}}},
      {"channel key without the pull",
       {.kind = 7, .i0 = 1, .i1 = 1, .p = {0.5f, 0.5f, 0, 0}},
       1,
       1,
       {{0.2f, 0.6f, 0.1f, 1}, zero, zero},
       {{lay, 0, {0.13f, 0.39f, 0.065f, 0.65f}}}},
      {"chroma distance at the key",
       {.kind = 8, .p = {1, 0.1f, 0, 0}},
       1,
       1,
       {{0.5f, 0.5f, 0.5f, 1}, zero, zero},
       {{lay, 0, {0, 0, 0, 0}}}},
      {"chroma distance part of the way",
       {.kind = 8, .p = {1, 0.2f, 0.1f, 0.3f}},
       1,
       1,
       {{0.8f, 0.2f, 0.2f, 1}, zero, zero},
       {{lay, 0, {0.238355f, 0.120228f, 0.120228f, 0.443710f}}}},
      {"luma key above the low bound",
       {.kind = 9, .p = {1, 0.4f, 1, 0.2f}},
       1,
       1,
       {{0.5f, 0.5f, 0.5f, 1}, zero, zero},
       {{lay, 0, {0.5f, 0.5f, 0.5f, 1}}}},
      {"luma key in the low softness",
       {.kind = 9, .p = {1, 0.6f, 1, 0.2f}},
       1,
       1,
       {{0.5f, 0.5f, 0.5f, 1}, zero, zero},
       {{lay, 0, {0.25f, 0.25f, 0.25f, 0.5f}}}},
      {"luma key inverted",
       {.kind = 9, .i0 = 1, .p = {1, 0.55f, 1, 0.2f}},
       1,
       1,
       {{0.5f, 0.5f, 0.5f, 1}, zero, zero},
       {{lay, 0, {0.125f, 0.125f, 0.125f, 0.25f}}}},
      {"luma key near the high bound, by half",
       {.kind = 9, .p = {0.5f, 0.4f, 0.45f, 0.2f}},
       1,
       1,
       {{0.5f, 0.5f, 0.5f, 1}, zero, zero},
       {{lay, 0, {0.4375f, 0.4375f, 0.4375f, 0.875f}}}},
      {"matte from the blurred copy",
       {.kind = 10, .p = {0.1f, 0.5f, 0, 0}},
       3,
       1,
       {{0.4f, 0.2f, 0, 0.8f, 0.4f, 0.2f, 0, 0.8f, 0, 0, 0, 0},
        {0.3f, 0.3f, 0.3f, 0.6f, 0.3f, 0.3f, 0.3f, 0.35f, 0, 0, 0, 0},
        zero},
       {{lay, 0, {0.5f, 0.5f, 0.5f, 1}},
        {lay, 1, {0.25f, 0.125f, 0, 0.5f}},
        {lay, 2, {0, 0, 0, 0}}}},
  });
}

// Steps that write glo start from a white one, so the zeros expected there prove a write. The
// first bright part scales all channels by 0.7 / 0.9 = 0.777778; the one with threshold 0.5 and
// softness 0.25 scales 0.6 by (0.6 − 0.5) / 0.25 = 0.4, giving 0.24. The luma plane undoes the
// premultiplying first: 0.4 and 0.2 at alpha 0.5 count as 0.8 and 0.4, so luma is 0.45616, and a
// clear pixel counts as 1.
TEST(Fxpix, LightSteps) {
  // Screening gives 0.2 + 0.5 − 0.2 × 0.5 = 0.6, where the light is aux less glo, so equal
  // pictures add nothing. In the shadow case pixel 1 reads glo's pixel 0, 0.8 × 0.5 = 0.4, and
  // pixel 0 reads beyond the edge and stays clear; repeating the edge would give it a shadow too.
  runCases({
      {"glow's bright part",
       {.kind = 5},
       3,
       1,
       {{0.9f, 0.9f, 0.9f, 1, 0.2f, 0.2f, 0.2f, 1, 0, 0, 0, 0}, white, zero},
       {{glo, 0, {0.7f, 0.7f, 0.7f, 0.777778f}},
        {glo, 1, {0, 0, 0, 0}},
        {glo, 2, {0, 0, 0, 0}},
        {lay, 0, {0.9f, 0.9f, 0.9f, 1}}}},
      {"glow added",
       {.kind = 6, .v = 0.5f},
       2,
       1,
       {{0.1f, 0.2f, 0.3f, 0.5f, 0, 0, 0, 0}, {0.4f, 0.4f, 0.4f, 1, 2, 2, 2, 1}, zero},
       {{lay, 0, {0.3f, 0.4f, 0.5f, 0.5f}}, {lay, 1, {1, 1, 1, 1}}}},
      {"glow added, tinted",
       {.kind = 6, .v = 0.5f, .tinted = 1, .tint = {1, 0, 0, 0}},
       1,
       1,
       {{0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.4f, 0.4f, 1}, zero},
       {{lay, 0, {0.38f, 0.2f, 0.3f, 0.5f}}}},
      {"bright part by threshold and softness",
       {.kind = 18, .p = {0.5f, 0.25f, 0, 0}},
       2,
       1,
       {{0.9f, 0.9f, 0.9f, 1, 0.6f, 0.6f, 0.6f, 1}, white, zero},
       {{glo, 0, {0.9f, 0.9f, 0.9f, 1}},
        {glo, 1, {0.24f, 0.24f, 0.24f, 0.4f}},
        {lay, 1, {0.6f, 0.6f, 0.6f, 1}}}},
      {"light added, screened",
       {.kind = 19, .i0 = 1, .p = {0, 1, 0, 0}},
       1,
       1,
       {{0.2f, 0.2f, 0.2f, 0.4f}, zero, {0.5f, 0.5f, 0.5f, 1}},
       {{lay, 0, {0.6f, 0.6f, 0.6f, 0.5f}}}},
      {"light added, all tint",
       {.kind = 19, .i0 = 1, .tint = {1, 0, 0, 0}, .p = {1, 1, 0, 0}},
       1,
       1,
       {{0.2f, 0.2f, 0.2f, 0.4f}, zero, {0.5f, 0.5f, 0.5f, 1}},
       {{lay, 0, {0.8f, 0.2f, 0.2f, 0.75f}}}},
      {"light less the bright part is none",
       {.kind = 19, .i0 = 1, .p = {0, 1, 0, 0}},
       1,
       1,
       {{0.2f, 0.2f, 0.2f, 0.4f}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
       {{lay, 0, {0.2f, 0.2f, 0.2f, 0.4f}}}},
      {"luma plane",
       {.kind = 21},
       2,
       1,
       {{0.4f, 0.2f, 0, 0.5f, 0, 0, 0, 0}, zero, zero},
       {{glo, 0, {0.45616f, 0.45616f, 0.45616f, 0.45616f}},
        {glo, 1, {1, 1, 1, 1}},
        {lay, 0, {0.4f, 0.2f, 0, 0.5f}}}},
      {"alpha plane",
       {.kind = 25},
       1,
       1,
       {{0.1f, 0.2f, 0.3f, 0.6f}, zero, zero},
       {{glo, 0, {0.6f, 0.6f, 0.6f, 0.6f}}, {lay, 0, {0.1f, 0.2f, 0.3f, 0.6f}}}},
      {"outline under a transparent pixel only",
       {.kind = 26, .tint = {1, 0, 0, 0}, .p = {1, 0, 0, 0}},
       2,
       1,
       {{0, 0, 0, 0, 0, 1, 0, 1}, {0.1f, 0.1f, 0.1f, 0.1f}, zero},
       {{lay, 0, {0.5f, 0, 0, 0.5f}}, {lay, 1, {0, 1, 0, 1}}}},
      {"shadow offset by i",
       {.kind = 27, .i0 = 1, .tint = {0, 0, 1, 0}, .p = {0.5f, 0, 0, 0}},
       2,
       1,
       {zero, {0.8f, 0.8f, 0.8f, 0.8f, 0, 0, 0, 0}, zero},
       {{lay, 0, {0, 0, 0, 0}}, {lay, 1, {0, 0, 0.4f, 0.4f}}}},
      // noise(0, 0, 0) is 0 and noise(911, 313, 0) no speck: ink = 1/(1 + e^3.36).
      {"photocopy",
       {.kind = 22, .tint = {1, 1, 1, 0}, .p = {1, 0.5f, 0, 0}},
       1,
       1,
       {{0.3f, 0.3f, 0.3f, 1}, {0.8f, 0.8f, 0.8f, 0.8f}, zero},
       {{lay, 0, {0.968781f, 0.968781f, 0.969116f, 1}}}},
  });
}

// These steps read neighbours from glo and write the layer, so no pixel sees one already changed.
TEST(Fxpix, NeighbourSteps) {
  // A black left column beside white.
  std::vector<float> edge;
  // Rows of 0, 1, 1. At the centre the weights 1, 2, 1 down the right side sum to gx = 4, with
  // nothing on the left to take off.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      float v = x == 0 ? 0.0f : 1.0f;
      edge.insert(edge.end(), {v, v, v, 1});
    }
  // Clear, red, green, blue. Two zoom samples from pixel 0 average clear and red to
  // half-transparent red; from pixel 3 they average blue and green.
  const std::vector<float> rgb = {0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  // In the split, pixel 1 turns white from the red on its left, its own green and the blue on its
  // right. Pixel 0 stays black, so the ends are not repeated there: that would bring its own red
  // back.
  runCases({
      {"edges",
       {.kind = 14, .i0 = 1, .p = {1, 0.05f, 0, 0}},
       3,
       3,
       {zero, edge, zero},
       // gx = 4 at the centre; the right column reads its clamped self.
       {{lay, 4, {0.512f, 0.512f, 0.512f, 1}}, {lay, 5, {0, 0, 0, 1}}}},
      {"edges, tinted",
       {.kind = 14, .tinted = 1, .i0 = 1, .tint = {0, 1, 0, 0}, .p = {1, 0.05f, 0, 0}},
       3,
       3,
       {zero, edge, zero},
       {{lay, 4, {0, 0.32f, 0, 1}}}},
      {"zoom blur toward the centre",
       {.kind = 15, .i0 = 2, .p = {1, 0, 0, 0}},
       4,
       1,
       {zero, rgb, zero},
       {{lay, 0, {0.5f, 0, 0, 0.5f}}, {lay, 3, {0, 0.5f, 0.5f, 1}}}},
      {"zoom blur of no samples takes the pixel",
       {.kind = 15, .i0 = 0, .p = {1, 0, 0, 0}},
       4,
       1,
       {zero, rgb, zero},
       {{lay, 2, {0, 1, 0, 1}}}},
      {"halftone, a mid grey's dot",
       {.kind = 16, .p = {1, 4, 0, 0}},
       4,
       4,
       {white, {0.5f, 0.5f, 0.5f, 1}, zero},
       {{lay, 5, {0.317126f, 0.317126f, 0.317126f, 1}}}},
      {"rgb split",
       {.kind = 17, .i0 = 1},
       3,
       1,
       {zero, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}, zero},
       {{lay, 0, {0, 0, 0, 1}}, {lay, 1, {1, 1, 1, 1}}, {lay, 2, {0, 0, 0, 1}}}},
  });
}

// Both bands cover row 0, and only row 1 keeps its grey. With the first band alone pixel 0 shows
// pixel 1's green; with both, it is black. Pixel 1 turns white from the red, green and blue of
// pixels 0, 1 and 2.
TEST(Fxpix, GlitchTheLaterBandWinsAndWraps) {
  const std::vector<float> row = {1,    0, 0,    1,    0,    1,    0,    1,    0,    0,    1,
                                  1,    0, 0,    0,    0.5f, 0.1f, 0.1f, 0.1f, 1,    0.1f, 0.1f,
                                  0.1f, 1, 0.1f, 0.1f, 0.1f, 1,    0.1f, 0.1f, 0.1f, 1};
  // i0 is the number of bands in use. The copy with i0 = 1 still carries the second band, so its
  // case also shows that a band past the count is ignored.
  Fx two{.kind = 23, .i0 = 2};
  two.bands[0] = {0, 1, 1, 0};
  two.bands[1] = {0, 1, 3, 1};
  Fx first = two;
  first.i0 = 1;
  runCases({
      {"two bands over row 0",
       two,
       4,
       2,
       {row, row, zero},
       {{lay, 0, {0, 0, 0, 1}}, {lay, 1, {1, 1, 1, 1}}, {lay, 4, {0.1f, 0.1f, 0.1f, 1}}}},
      {"one band in use", first, 4, 2, {row, row, zero}, {{lay, 0, {0, 1, 0, 1}}}},
  });
}

// The step reads glo and writes aux. Aux starts as mark, so each pixel the step leaves alone can
// be told from one it writes.
TEST(Fxpix, RunsOfLightKeepTheirMiddle) {
  const std::vector<float> light = {0.3f, 0.2f, 0.1f, 1}, mark = {0.5f, 0.5f, 0.5f, 0.5f};
  // A row of 30 whose first `run` pixels are light.
  auto rowOf = [&](int run) {
    std::vector<float> out;
    for (int x = 0; x < 30; ++x)
      out.insert(out.end(), x < run ? light.begin() : zero.begin(),
                 x < run ? light.end() : zero.end());
    return out;
  };
  // The range is half open: a run of 28 keeps pixels 12 to 16, one of 27 keeps 12 to 14, and a
  // single pixel keeps itself.
  struct RunCase {
    int run;
    int from, to;  // the pixels of aux written
  } cases[] = {{28, 12, 17}, {27, 12, 15}, {1, 0, 1}};
  for (const RunCase& c : cases) {
    Pictures got = runFx(Fx{.kind = 20, .i0 = 1}, 30, 1, {zero, rowOf(c.run), mark});
    for (int x = 0; x < 30; ++x) {
      const std::vector<float>& want = x >= c.from && x < c.to ? light : mark;
      for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(got.aux[x * 4 + k], want[k]) << "run " << c.run << " at " << x;
    }
  }
  // Along columns: a run over rows 1 to 3 of 5 keeps all three.
  std::vector<float> column = zero;
  for (int y = 1; y < 4; ++y) column.insert(column.end(), light.begin(), light.end());
  column.insert(column.end(), zero.begin(), zero.end());
  // i0 = 0 runs along columns, where the cases above use 1 for rows.
  Pictures got = runFx(Fx{.kind = 20, .i0 = 0}, 1, 5, {zero, column, spread(mark, 5)});
  // Rows 0 and 4 hold no light and are not written, so the expected picture has mark at both ends,
  // not the column's clear pixels.
  std::vector<float> want = column;
  std::copy(mark.begin(), mark.end(), want.begin());
  std::copy(mark.begin(), mark.end(), want.end() - 4);
  EXPECT_EQ(got.aux, want);
}

// Both steps store their result in the layer and in aux, which is also the past picture they read.
// Echo halves aux to (0.4, 0.2, 0.2, 0.5) and takes the larger value per channel. Trail puts the
// halved aux under the layer: 0.2 + 0.3 × (1 − 0.5) = 0.35. With i0 = 1 the past is ignored and
// aux restarts as the layer.
TEST(Fxpix, EchoAndTrail) {
  runCases({
      {"echo keeps the brighter",
       {.kind = 28, .p = {0.5f, 0, 0, 0}},
       1,
       1,
       {{0.2f, 0.6f, 0.1f, 0.6f}, zero, {0.8f, 0.4f, 0.4f, 1}},
       {{lay, 0, {0.4f, 0.6f, 0.2f, 0.6f}}, {aux, 0, {0.4f, 0.6f, 0.2f, 0.6f}}}},
      {"echo starting over",
       {.kind = 28, .i0 = 1, .p = {0.5f, 0, 0, 0}},
       1,
       1,
       {{0.2f, 0.6f, 0.1f, 0.6f}, zero, {0.8f, 0.4f, 0.4f, 1}},
       {{lay, 0, {0.2f, 0.6f, 0.1f, 0.6f}}, {aux, 0, {0.2f, 0.6f, 0.1f, 0.6f}}}},
      {"trail under",
       {.kind = 29, .p = {0.5f, 0, 0, 0}},
       1,
       1,
       {{0.2f, 0.2f, 0.2f, 0.5f}, zero, {0.6f, 0.4f, 0.2f, 0.8f}},
       {{lay, 0, {0.35f, 0.3f, 0.25f, 0.7f}}, {aux, 0, {0.35f, 0.3f, 0.25f, 0.7f}}}},
      {"trail tinted",
       {.kind = 29, .tinted = 1, .tint = {1, 0, 0, 0}, .p = {0.5f, 0, 0, 0}},
       1,
       1,
       {{0.2f, 0.2f, 0.2f, 0.5f}, zero, {0.6f, 0.4f, 0.2f, 0.8f}},
       {{lay, 0, {0.4f, 0.2f, 0.2f, 0.7f}}}},
      {"trail starting over",
       {.kind = 29, .i0 = 1, .p = {0.5f, 0, 0, 0}},
       1,
       1,
       {{0.2f, 0.2f, 0.2f, 0.5f}, zero, {0.6f, 0.4f, 0.2f, 0.8f}},
       {{lay, 0, {0.2f, 0.2f, 0.2f, 0.5f}}, {aux, 0, {0.2f, 0.2f, 0.2f, 0.5f}}}},
  });
}

TEST(Fxpix, StepsThatWriteElsewhereOrNothingLeaveTheLayer) {
  const Pictures in{{0.1f, 0.2f, 0.3f, 0.6f, 0.9f, 0.8f, 0.7f, 1},
                    {0.4f, 0.4f, 0.4f, 0.4f, 0, 0.5f, 0, 1},
                    {0.2f, 0, 0.2f, 1, 0.3f, 0.3f, 0.3f, 0.3f}};
  // The first four kinds write glo; 0, 31 and 1000 name no step and must change nothing.
  // Comparison is exact, since an untouched float has to come back as it was.
  for (std::uint32_t kind : {5u, 18u, 21u, 25u, 0u, 31u, 1000u}) {
    Pictures got = runFx(Fx{.kind = kind, .v = 1, .p = {0.1f, 0.2f, 0, 0}}, 2, 1, in);
    EXPECT_EQ(got.lay, in.lay) << "kind " << kind;
    EXPECT_EQ(got.aux, in.aux) << "kind " << kind;
    if (kind == 0 || kind > 30) {
      EXPECT_EQ(got.glo, in.glo) << "kind " << kind;
    }
  }
}

// The window is 2r + 1 wide. For 0, 3, 6 with r = 2, the first mean is (0 + 0 + 0 + 3 + 6) / 5 =
// 1.8. In the 2 × 2 case the second row starts with (6 + 6 + 9) / 3 = 7, so the window does not
// run into the row above.
TEST(Box, MeansOverTheWindowRepeatingEdges) {
  RenderEngine& engine = testEngine();
  struct Case {
    std::uint32_t W, H;
    std::int32_t r;
    std::uint32_t dir;
    std::vector<float> values, want;  // one per pixel, in all four channels
  } cases[] = {
      {3, 1, 0, 0, {0, 3, 6}, {0, 3, 6}},
      {3, 1, 1, 0, {0, 3, 6}, {1, 3, 5}},
      {3, 1, 2, 0, {0, 3, 6}, {1.8f, 3, 4.2f}},
      {1, 3, 1, 1, {0, 3, 6}, {1, 3, 5}},
      // Along columns a row is left as it is; 2 is any direction but rows.
      {3, 1, 1, 2, {0, 3, 6}, {0, 3, 6}},
      {2, 2, 1, 0, {0, 3, 6, 9}, {1, 2, 7, 8}},
  };
  for (const Case& c : cases) {
    std::vector<float> src, want;
    for (float v : c.values) src.insert(src.end(), {v, v, v, v});
    for (float v : c.want) want.insert(want.end(), {v, v, v, v});
    const GpuBuffer& s = filled(engine, Slot::glo, src);
    // The target starts at −1, which no case expects, so a pixel the pass skips fails the test.
    const GpuBuffer& d = filled(engine, Slot::tmp, std::vector<float>(src.size(), -1.0f));
    Recording rec = engine.Record();
    engine.box_pass(rec, c.W, c.H, c.r, c.dir, s, d);
    engine.Submit(rec);
    testing::expectNear(readBack<float>(engine, d, src.size()), want);
  }
}

}  // namespace
}  // namespace tulvo::gpu
