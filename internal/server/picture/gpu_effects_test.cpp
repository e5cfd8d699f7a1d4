/*
 * Checks the records FxOf makes against values worked out by hand, and its glitch bands against
 * those of the CPU. The table test runs clips with unkeyed amounts and compares whole lists of
 * records, so order and count matter as much as values. The two further tests cover what a table
 * row can't show: an amount keyed over the clip's time, and bands that differ from frame to frame.
 * Records are compared through same, and shown prints both lists when a row fails.
 */
#include "internal/server/picture/gpu_effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/render/looks.h"
#include "internal/text/blur.h"

namespace tulvo::picture {
namespace {

using engine::Effect;
using gpu::FX;

// Has no lower limit on sigma, unlike FxOf; a row expecting no blur leaves the boxes out instead.
std::vector<int32_t> boxes(double sigma) {
  const std::array<int, 3> b = text::BoxesFor(sigma);
  return {b[0], b[1], b[2]};
}

// The tolerance is relative to b, the expected value, but never tighter than 1e-5, so values near
// 0 don't have to match to the last bit.
bool close(float a, float b) { return std::abs(a - b) <= 1e-5f * std::max(1.0f, std::abs(b)); }

// Whole numbers, boxes and bands must match exactly; v, p and the tint go through close, as they
// are rounded from double to float. An absent tint differs from a black one.
bool same(const FX& a, const FX& b) {
  if (a.kind != b.kind || a.boxes != b.boxes || a.f != b.f || a.i != b.i ||
      a.bands != b.bands || !close(a.v, b.v) || a.tint.has_value() != b.tint.has_value())
    return false;
  for (size_t k = 0; k < 4; ++k)
    if (!close(a.p[k], b.p[k])) return false;
  if (a.tint)
    for (size_t k = 0; k < 3; ++k)
      if (!close((*a.tint)[k], (*b.tint)[k])) return false;
  return true;
}

std::string shown(const std::vector<FX>& fx) {
  std::string out;
  for (const FX& x : fx) out += jsonform::toJSON(x) + "\n";
  return out;
}

// W, H and f come last with defaults, so a row names them only when its numbers depend on another
// canvas or frame.
struct Case {
  const char* name;
  std::vector<Effect> fx;
  std::vector<FX> want;
  int W = 1920, H = 1080;
  int64_t f = 0;
};

TEST(FxOf, Rows) {
  const gpu::RGB white{1, 1, 1}, black{0, 0, 0};
  // The Y of a magenta key, whose red and blue are 1 and green 0: 0.2848. Both colour differences
  // are then 1 − 0.2848 = 0.7152 before scaling.
  const double magentaY = 0.2126 + 0.0722;
  // The expected numbers follow from the canvas: at 1080 rows a blur of 1 is 0.025 × 1080 = 27,
  // and a default shadow is 0.04 × 1080 = 43.2 with a reach of 0.6 × 43.2, rounded to 26. At 45
  // degrees that reach splits into 25.92 × 0.707 = 18.3 each way, hence {18, 18}. Rows on a 64 ×
  // 36 canvas bring out the lower limits: halftone dots of 0.36 pixels are raised to 3.
  const std::vector<Case> cases = {
      {"blur of sigma 0.27 sends nothing", {{.kind = "blur", .amount = 0.01}}, {}},
      {"blur", {{.kind = "blur", .amount = 1}}, {{.kind = "blur", .boxes = boxes(27)}}},
      {"blur past 1 is not held", {{.kind = "blur", .amount = 2}},
       {{.kind = "blur", .boxes = boxes(54)}}},
      {"glow with a small size comes without boxes",
       {{.kind = "glow", .amount = 0.5, .size = 0.0002}}, {{.kind = "glow", .v = 0.8f}}},
      {"glow tinted", {{.kind = "glow", .amount = 2, .color = "#ff0000"}},
       {{.kind = "glow", .v = 3.2f, .boxes = boxes(21.6), .tint = gpu::RGB{1, 0, 0}}}},
      {"edges at 1080 rows", {{.kind = "edges", .amount = 0.5}},
       {{.kind = "edges", .p = {0.5f, 1, 0, 0}, .i = {1, 0}}}},
      {"edges at 2160 rows, tinted",
       {{.kind = "edges", .amount = 3, .size = 2, .color = "#00ff00"}},
       {{.kind = "edges", .tint = gpu::RGB{0, 1, 0}, .p = {1, 2, 0, 0}, .i = {3, 0}}},
       3840,
       2160},
      {"edges of colour none are not tinted", {{.kind = "edges", .amount = 1, .color = "none"}},
       {{.kind = "edges", .p = {1, 1, 0, 0}, .i = {1, 0}}}},
      {"zoom blur held to 32", {{.kind = "zoom_blur", .amount = 1}},
       {{.kind = "zoom_blur", .p = {0.25f, 0, 0, 0}, .i = {32, 0}}}},
      {"zoom blur held to 4", {{.kind = "zoom_blur", .amount = 0.01}},
       {{.kind = "zoom_blur", .p = {0.0025f, 0, 0, 0}, .i = {4, 0}}}},
      {"rgb split at angle 0", {{.kind = "rgb_split", .amount = 1}},
       {{.kind = "rgb_split", .i = {38, 0}}}},
      {"rgb split at angle 90", {{.kind = "rgb_split", .amount = 0.5, .angle = 90}},
       {{.kind = "rgb_split", .i = {0, 19}}}},
      {"rgb split at angle 180", {{.kind = "rgb_split", .amount = 1, .angle = 180}},
       {{.kind = "rgb_split", .i = {-38, 0}}}},
      {"shadow at angle 0 falls straight down", {{.kind = "shadow", .amount = 0.5}},
       {{.kind = "shadow", .boxes = boxes(43.2), .tint = black, .p = {0.5f, 0, 0, 0},
         .i = {0, 26}}}},
      {"shadow of colour none is black",
       {{.kind = "shadow", .amount = 2, .size = 0.1, .angle = 180, .color = "none"}},
       {{.kind = "shadow", .boxes = boxes(108), .tint = black, .p = {1, 0, 0, 0},
         .i = {-65, 0}}}},
      {"shadow tinted", {{.kind = "shadow", .amount = 1, .angle = 45, .color = "#ffffff"}},
       {{.kind = "shadow", .boxes = boxes(43.2), .tint = white, .p = {1, 0, 0, 0},
         .i = {18, 18}}}},
      {"chroma key by the dominant green",
       {{.kind = "chroma_key", .amount = 0.5}},
       {{.kind = "chroma_key", .p = {0.5f, 0.12f, 0, 0}, .i = {1, 0}}}},
      {"chroma key by distance from magenta, without spill",
       {{.kind = "chroma_key", .amount = 2, .size = 0.3, .color = "#ff00ff", .no_spill = true}},
       {{.kind = "chroma_distance",
         .p = {1, 0.3f, float(0.5389 * (1 - magentaY)), float(0.635 * (1 - magentaY))},
         .i = {0, 1}}}},
      {"chroma key choked, then its matte shown",
       {{.kind = "chroma_key", .amount = 1, .color = "#0000ff", .choke = 2, .show_matte = true}},
       {{.kind = "chroma_key", .p = {1, 0.12f, 0, 0}, .i = {2, 0}},
        {.kind = "matte", .boxes = boxes(21.6), .p = {0.05f, 0.45f, 0, 0}},
        {.kind = "show_matte"}}},
      {"luma key grown", {{.kind = "luma_key", .amount = 1, .choke = -1}},
       {{.kind = "luma_key", .p = {1, 0.05f, 1, 0.05f}},
        {.kind = "matte", .boxes = boxes(10.8), .p = {0.5f, 0.45f, 0, 0}}}},
      {"luma key band, inverted, its matte blurred",
       {{.kind = "luma_key", .amount = 0.7, .size = 0.1, .low = 0.2, .high = 0.8, .invert = true,
         .matte_blur = 0.5}},
       {{.kind = "luma_key", .p = {0.7f, 0.2f, 0.8f, 0.1f}, .i = {1, 0}},
        {.kind = "matte", .boxes = boxes(5.4), .p = {0, 1, 0, 0}}}},
      {"luma key from a low alone", {{.kind = "luma_key", .amount = 1, .low = 0.3}},
       {{.kind = "luma_key", .p = {1, 0.3f, 1, 0.05f}}}},
      {"invert held to 1", {{.kind = "invert", .amount = 3}}, {{.kind = "invert", .v = 1}}},
      {"mono", {{.kind = "mono", .amount = 0.25}}, {{.kind = "mono", .v = 0.25f}}},
      {"colour pop of blue", {{.kind = "color_pop", .amount = 0.5, .color = "#0000ff"}},
       {{.kind = "color_pop", .p = {0.5f, 2.0f / 3, 0.08f, 0}}}},
      {"colour pop of red by default", {{.kind = "color_pop", .amount = 1, .size = 0.2}},
       {{.kind = "color_pop", .p = {1, 0, 0.2f, 0}}}},
      {"ink", {{.kind = "ink", .amount = 0.5}},
       {{.kind = "ink", .tint = white, .p = {0.5f, 0.5f, 0, 0}}}},
      {"halftone", {{.kind = "halftone", .amount = 0.5}},
       {{.kind = "halftone", .p = {0.5f, 10.8f, 0, 0}}}},
      {"halftone dots of 3 pixels at least", {{.kind = "halftone", .amount = 1}},
       {{.kind = "halftone", .p = {1, 3, 0, 0}}}, 64, 36},
      {"halation", {{.kind = "halation", .amount = 2}},
       {{.kind = "halation", .boxes = boxes(12.96), .tint = gpu::RGB{1, 84 / 255.0f, 36 / 255.0f},
         .p = {0.7f, 0.25f, 0.85f, 3.2f}}}},
      {"flare across", {{.kind = "flare", .amount = 0.5}},
       {{.kind = "flare", .tint = gpu::RGB{140 / 255.0f, 184 / 255.0f, 1},
         .p = {0.8f, 0.15f, 0.9f, 0.5f * 7.2f}, .i = {0, 160}}}},
      {"flare upright, its strength held", {{.kind = "flare", .amount = 1, .size = 1, .angle = 90}},
       {{.kind = "flare", .tint = gpu::RGB{140 / 255.0f, 184 / 255.0f, 1},
         .p = {0.8f, 0.15f, 0.9f, 9}, .i = {1, 360}}}},
      {"photocopy", {{.kind = "photocopy", .amount = 0.5}},
       {{.kind = "photocopy", .boxes = boxes(1.296),
         .tint = gpu::RGB{241 / 255.0f, 238 / 255.0f, 228 / 255.0f}, .p = {0.5f, 0.5f, 0, 0},
         .i = {3, 0}}},
       1920,
       1080,
       11},
      {"scanlines moving", {{.kind = "scanlines", .amount = 2, .speed = 2}},
       {{.kind = "scanlines", .p = {0.45f, 4.32f, 1.08f, 0}}},
       1920,
       1080,
       5},
      {"vignette is not held", {{.kind = "vignette", .amount = 2}}, {{.kind = "vignette", .v = 2}}},
      {"grain", {{.kind = "grain", .amount = 0.5}}, {{.kind = "grain", .v = 0.07f, .f = 7}},
       1920,
       1080,
       7},
      {"outline", {{.kind = "outline", .amount = 0.5}},
       {{.kind = "outline", .boxes = boxes(0.7 * 6.48), .tint = white, .p = {0.5f, 0, 0, 0}}}},
      {"outline of a pixel at least", {{.kind = "outline", .amount = 1, .color = "#000000"}},
       {{.kind = "outline", .boxes = boxes(0.7), .tint = black, .p = {1, 0, 0, 0}}}, 64, 36},
      {"two effects of one kind: the first only",
       {{.kind = "glow", .amount = 1, .size = 0.01}, {.kind = "glow", .amount = 1, .size = 0.05}},
       {{.kind = "glow", .v = 1.6f, .boxes = boxes(10.8)}}},
      {"a first of a kind at 0 hides the second",
       {{.kind = "blur", .amount = 0}, {.kind = "blur", .amount = 1}}, {}},
      {"the fixed order, not the list's",
       {{.kind = "shadow", .amount = 1}, {.kind = "vignette", .amount = 1},
        {.kind = "invert", .amount = 1}},
       {{.kind = "invert", .v = 1}, {.kind = "vignette", .v = 1},
        {.kind = "shadow", .boxes = boxes(43.2), .tint = black, .p = {1, 0, 0, 0},
         .i = {0, 26}}}},
      {"the layer's own and the placements' effects send nothing",
       {{.kind = "fill_blur", .amount = 1}, {.kind = "echo", .amount = 1},
        {.kind = "trail", .amount = 1}, {.kind = "shake", .amount = 1},
        {.kind = "motion_blur", .amount = 1}, {.kind = "smooth_slow", .amount = 1},
        {.kind = "steps", .amount = 1}},
       {}},
  };
  for (const Case& k : cases) {
    engine::Clip c;
    c.id = "c";
    c.fx = k.fx;
    // The clip frame is 0 throughout; k.f reaches the values that move with the timeline: the
    // photocopy's 11 / 3 = 3, the scanlines' phase and the grain's frame.
    const std::vector<FX> got = FxOf(c, k.f, k.W, k.H, 0);
    // The sizes are compared first because std::equal reads as many elements from want as got has,
    // and would run past the end of a shorter want.
    const bool ok = got.size() == k.want.size() &&
                    std::equal(got.begin(), got.end(), k.want.begin(), same);
    EXPECT_TRUE(ok) << k.name << ": got\n" << shown(got) << "want\n" << shown(k.want);
  }
}

TEST(FxOf, AmountsAreKeyedAtTheClipTime) {
  engine::Clip c;
  c.fx = {{.kind = "vignette", .amount = 0.9}, {.kind = "mono", .amount = 0.9}};
  // The vignette rises from 0 at clip frame 0 to 1 at clip frame 10, and these keys take the place
  // of its amount of 0.9.
  c.anim["vignette"] = {{0, 0, ""}, {10, 1, ""}};
  // Timeline frame 100 and clip frame 5 are kept far apart: the expected 0.5 comes out only if the
  // keys are read at the clip frame.
  const std::vector<FX> got = FxOf(c, 100, 64, 36, 5);
  ASSERT_EQ(got.size(), 2u) << shown(got);
  // The vignette stands first in the clip's list but second in the result, as FxOf looks up mono
  // before it.
  EXPECT_FLOAT_EQ(got[1].v, 0.5f) << "the keyed vignette";
  EXPECT_FLOAT_EQ(got[0].v, 0.9f) << "the unkeyed mono";
  // At clip frame 0 the vignette's keyed amount is 0, so just the mono record is left.
  EXPECT_TRUE(FxOf(c, 100, 64, 36, 0).size() == 1) << "a keyed amount of 0 sends nothing";
}

// The glitch tears the rows the CPU tears, each band's shift and split as
// where its red is read from, round the row.
TEST(FxOf, GlitchSendsTheCPUsBands) {
  engine::Clip c;
  c.id = "torn";
  c.fx = {{.kind = "glitch", .amount = 2}};
  const int W = 640, H = 360;
  // Both kinds of frame are counted, so that the test can't pass by meeting nothing but torn or
  // nothing but calm ones.
  int torn = 0, calm = 0;
  for (int64_t f = 0; f < 40; ++f) {
    // The bands come from the same function FxOf calls, with the same clip id and the raw amount
    // of 2, so what is tested is how they are packed into the record, not how they are chosen.
    const std::vector<render::GlitchBand> bands = render::GlitchBands(W, H, c.fx[0], f, c.id, 2);
    const std::vector<FX> got = FxOf(c, f, W, H, 0);
    if (bands.empty()) {
      EXPECT_TRUE(got.empty()) << "frame " << f << ": " << shown(got);
      ++calm;
      continue;
    }
    ++torn;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].i, (std::array<int32_t, 2>{int32_t(bands.size()), 0}));
    // An assertion rather than an expectation, because the loop below indexes both lists by the
    // same b.
    ASSERT_EQ(got[0].bands.size(), bands.size());
    for (size_t b = 0; b < bands.size(); ++b) {
      const std::array<float, 4>& g = got[0].bands[b];
      EXPECT_EQ(g[0], float(bands[b].row));
      EXPECT_EQ(g[1], float(bands[b].height));
      EXPECT_EQ(g[3], float(bands[b].split));
      // The start of the read must lie within the row, from 0 to W − 1, even when shift and split
      // add up to a negative number or to more than the width.
      EXPECT_GE(g[2], 0);
      EXPECT_LT(g[2], W);
      // Reading red from g[2] right of x is reading it from x − shift − split.
      EXPECT_EQ((int(g[2]) + bands[b].shift + bands[b].split) % W, 0) << "band " << b;
    }
  }
  // Over the 40 frames at least one has to be torn and one calm.
  EXPECT_GT(torn, 0);
  EXPECT_GT(calm, 0);
}

}  // namespace
}  // namespace tulvo::picture
