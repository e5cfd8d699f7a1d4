/*
 * Checks FXApply on small pictures built in memory, in three ways: against pixels worked out by
 * hand for one-row pictures, against the effect functions called directly in the expected order,
 * and against bounds on the outcome for the vignette and the grain. Small helpers turn a list of
 * effects, with optional keyed amounts, into a clip. Pictures are premultiplied floats, four to a
 * pixel. FXApply writes in place, so a test that needs the starting picture again hands it a copy.
 */
#include "internal/render/fx_chain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "internal/render/blur_fx.h"
#include "internal/render/light_fx.h"
#include "internal/render/stylise.h"

namespace tulvo::render {
namespace {

using RGBA = std::array<float, 4>;

// Fields not set here keep their Effect defaults. A later test relies on this when it compares the
// chain with direct calls that pass a default Effect.
engine::Effect fx(std::string kind, double amount, std::string color = "") {
  engine::Effect e;
  e.kind = std::move(kind);
  e.amount = amount;
  e.color = std::move(color);
  return e;
}

// The id is fixed because the glitch takes the clip's id as an input: the test that calls glitch
// directly passes the same "c1", and the two must stay equal for its pictures to match.
engine::Clip clipWith(std::vector<engine::Effect> effects, engine::Anim anim = {}) {
  engine::Clip c;
  c.id = "c1";
  c.fx = std::move(effects);
  c.anim = std::move(anim);
  return c;
}

// A row of pixels, one picture w × 1.
std::vector<float> row(const std::vector<RGBA>& px) {
  // Pixels lie end to end as r, g, b, a, so pixel x starts at float 4 * x.
  std::vector<float> pic;
  for (const RGBA& p : px) pic.insert(pic.end(), p.begin(), p.end());
  return pic;
}

constexpr RGBA green{0, 1, 0, 1}, red{1, 0, 0, 1}, magenta{1, 0, 1, 1}, white{1, 1, 1, 1},
    clear{0, 0, 0, 0};
constexpr float Yg = 0.7152f;  // the luma of pure green

// Each case sends one row through the whole chain, so an expected value can be followed by hand.
// Mono at 0.5, for example, moves pure green half way to its luma: red and blue rise from 0 to Yg
// / 2 and green falls from 1 to (1 + Yg) / 2.
TEST(FXApply, EffectsOnARowOfPixels) {
  engine::Effect lowHigh = fx("luma_key", 1);
  // With the default ramp of 0.05 the key fades between 0.25 and 0.3 and between 0.7 and 0.75. The
  // greys 0.1, 0.5 and 0.9 lie clear of both ramps, so each is wholly kept or wholly removed.
  lowHigh.low = 0.3;
  lowHigh.high = 0.7;
  lowHigh.invert = true;
  engine::Effect matte = fx("chroma_key", 1);
  // The key runs first and leaves green at alpha 0 and red at alpha 1; the matte then shows those
  // alphas as black and white.
  matte.show_matte = true;
  engine::Effect spill = fx("chroma_key", 0.5);
  // Read together with the case before it: with spill removal green falls from 1 to 0.5 and is
  // then halved to 0.25, while here it is just halved to 0.5. Alpha ends at 0.5 in both.
  spill.no_spill = true;
  engine::Effect cold = fx("ink", 1, "#0000ff");
  // Both in and want are premultiplied, which matters below alpha 1: inverting 0.1 at alpha 0.5
  // gives 0.5 - 0.1 = 0.4, not 0.9. A partial amount blends, so invert at 0.4 takes 0.2 to 0.2 +
  // 0.6 * 0.4 = 0.44.
  struct Case {
    const char* what;
    engine::Clip clip;
    std::vector<RGBA> in, want;
  } cases[] = {
      {"the key green at strength 1 turns transparent, red stays",
       clipWith({fx("chroma_key", 1)}),
       {green, red, {0, 0.5f, 0, 0.5f}},
       {clear, red, clear}},
      {"half strength pulls the green's excess half down and keeps half of it",
       clipWith({fx("chroma_key", 0.5)}),
       {green},
       {{0, 0.25f, 0, 0.5f}}},
      {"without spill removal the green stays green",
       clipWith({spill}),
       {green},
       {{0, 0.5f, 0, 0.5f}}},
      {"blue keys by its dominance",
       clipWith({fx("chroma_key", 1, "#0000ff")}),
       {{0, 0, 1, 1}, green},
       {clear, green}},
      {"#ff00ff keys by distance",
       clipWith({fx("chroma_key", 1, "#ff00ff")}),
       {magenta, green},
       {clear, green}},
      {"the text green is white, keyed by distance",
       clipWith({fx("chroma_key", 1, "green")}),
       {white, green},
       {clear, green}},
      {"only the first chroma_key counts",
       clipWith({fx("chroma_key", 1, "#ff0000"), fx("chroma_key", 1)}),
       {red, green},
       {clear, green}},
      {"the matte shown as opaque grey", clipWith({matte}), {green, red}, {{0, 0, 0, 1}, white}},
      {"a luma key without bounds removes near-black only",
       clipWith({fx("luma_key", 1)}),
       {{0, 0, 0, 1}, {0.05f, 0.05f, 0.05f, 1}, {0.025f, 0.025f, 0.025f, 1}},
       {clear, {0.05f, 0.05f, 0.05f, 1}, {0.0125f, 0.0125f, 0.0125f, 0.5f}}},
      {"an inverted luma key keeps what lies outside low..high",
       clipWith({lowHigh}),
       {{0.5f, 0.5f, 0.5f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.9f, 0.9f, 0.9f, 1}},
       {clear, {0.1f, 0.1f, 0.1f, 1}, {0.9f, 0.9f, 0.9f, 1}}},
      {"invert, opaque and within half an alpha",
       clipWith({fx("invert", 1)}),
       {{0.2f, 0.5f, 0.9f, 1}, {0.1f, 0.25f, 0.45f, 0.5f}},
       {{0.8f, 0.5f, 0.1f, 1}, {0.4f, 0.25f, 0.05f, 0.5f}}},
      {"a keyed 1.7 inverts as 1",
       clipWith({fx("invert", 0)}, {{"invert", {{0, 1.7, ""}}}}),
       {{0.2f, 0.5f, 0.9f, 1}},
       {{0.8f, 0.5f, 0.1f, 1}}},
      {"a stored 0 keyed to 0.4 runs at 0.4",
       clipWith({fx("invert", 0)}, {{"invert", {{0, 0.4, ""}}}}),
       {{0.2f, 0.5f, 0.9f, 1}},
       {{0.44f, 0.5f, 0.58f, 1}}},
      {"a stored amount keyed to 0 does not run",
       clipWith({fx("invert", 1)}, {{"invert", {{0, 0, ""}}}}),
       {{0.2f, 0.5f, 0.9f, 1}},
       {{0.2f, 0.5f, 0.9f, 1}}},
      {"mono half way to the luma",
       clipWith({fx("mono", 0.5)}),
       {green},
       {{Yg / 2, (1 + Yg) / 2, Yg / 2, 1}}},
      {"color_pop keeps red, greys green, leaves grey",
       clipWith({fx("color_pop", 1)}),
       {red, green, {0.3f, 0.3f, 0.3f, 1}},
       {red, {Yg, Yg, Yg, 1}, {0.3f, 0.3f, 0.3f, 1}}},
      {"ink splits at the level within a ramp of 0.02",
       clipWith({fx("ink", 1)}),
       {{0.49f, 0.49f, 0.49f, 1}, {0.51f, 0.51f, 0.51f, 1}, {0.25f, 0.25f, 0.25f, 0.5f}},
       {{0, 0, 0, 1}, white, {0.25f, 0.25f, 0.25f, 0.5f}}},
      {"ink's light colour", clipWith({cold}), {white}, {{0, 0, 1, 1}}},
      {"edges of a flat row are black, alpha kept",
       clipWith({fx("edges", 1)}),
       {{0.3f, 0.3f, 0.3f, 0.5f}, {0.3f, 0.3f, 0.3f, 0.5f}},
       {{0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}}},
      {"the key runs first whatever the list's order",
       clipWith({fx("invert", 1), fx("chroma_key", 1)}),
       {green},
       {clear}},
      {"kinds the chain leaves elsewhere, or does not know, draw nothing",
       clipWith({fx("echo", 1), fx("fill_blur", 1), fx("shake", 1), fx("sepia", 1)}),
       {green},
       {green}},
  };
  for (const Case& k : cases) {
    std::vector<float> pic = row(k.in);
    const int w = int(k.in.size());
    // Clip frame 0 is where the keyed cases put their single key, so its value replaces the stored
    // amount.
    FXApply(pic.data(), w, 1, k.clip, 0, 0);
    // The small tolerance absorbs the rounding of dividing by alpha and multiplying back.
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 4; c++)
        EXPECT_NEAR(pic[size_t(x) * 4 + size_t(c)], k.want[size_t(x)][size_t(c)], 1e-5)
            << k.what << ": pixel " << x << " channel " << c;
  }
}

TEST(FXApply, VignetteAfterInvertDarkensTheCorners) {
  // Listed first, the vignette still runs after the invert, so the corners
  // of a black picture go white and then dark again.
  const int w = 80, h = 40;
  std::vector<float> pic(size_t(w * h) * 4, 0);
  // Sets just the alpha of each pixel, which makes the picture opaque black.
  for (size_t i = 3; i < pic.size(); i += 4) pic[i] = 1;
  FXApply(pic.data(), w, h, clipWith({fx("vignette", 1), fx("invert", 1)}), 0, 0);
  const float* centre = &pic[size_t((h / 2) * w + w / 2) * 4];
  const float* corner = &pic[0];
  EXPECT_FLOAT_EQ(centre[0], 1);
  // This pins the order. Run the other way, the vignette would find the corner already black and
  // the invert would then turn it white.
  EXPECT_LT(corner[0], 0.01f);
  EXPECT_EQ(corner[3], 1);
}

// Compares the chain with direct calls to show which strength arrives: the raw amount, the amount
// held to 1, or a quarter of it for zoom_blur. Amounts such as 1.7 and 2 are above 1 so that a
// held strength and a raw one give different calls.
TEST(FXApply, EachKindReachesItsEffectWithItsStrength) {
  // A bright opaque block on a transparent 48 × 32 picture, so the light
  // and shape effects have something to work on.
  const int w = 48, h = 32;
  // Differs from the clip frame 0 passed below, so an effect handed the clip frame in place of the
  // timeline frame would be called with another number.
  const int64_t frame = 40;
  std::vector<float> block(size_t(w * h) * 4, 0);
  for (int y = 10; y < 22; y++)
    for (int x = 16; x < 32; x++) {
      // Blue steps through 0, 0.2, 0.4, 0.6 and 0.8 along x, which gives the inside of the block
      // some detail as well as its border.
      float* px = &block[size_t(y * w + x) * 4];
      px[0] = 1, px[1] = 0.9f, px[2] = float(x % 5) / 5, px[3] = 1;
    }
  // A glitching frame for the clip "c1" at amount 3.
  int64_t torn = 0;
  while (GlitchBands(w, h, fx("glitch", 3), torn, "c1", 3).empty()) torn++;

  // The halation's default blur is too small to show at this size.
  engine::Effect wide = fx("halation", 1.5);
  // Blurs by 32 * 0.1 = 3.2 pixels, where the default of 0.012 of the height would give about
  // 0.38.
  wide.size = 0.1;

  using Direct = std::function<void(float*)>;
  // Wraps an effect that needs no frame or id. The inner lambda captures by value because f and k
  // are gone once the outer one returns, while the wrapper is called later from the loop.
  auto one = [&](void (*f)(float*, int, int, const engine::Effect&, double), double k) {
    return Direct([=](float* p) { f(p, w, h, engine::Effect{}, k); });
  };
  struct Case {
    const char* what;
    std::vector<engine::Effect> effects;
    int64_t frame;
    Direct direct;
  } cases[] = {
      {"blur takes the raw amount", {fx("blur", 2)}, frame, one(blur, 2)},
      {"zoom_blur reaches a quarter of its amount",
       {fx("zoom_blur", 1)},
       frame,
       [&](float* p) { zoomBlur(p, w, h, 0.25); }},
      {"glow takes the raw amount", {fx("glow", 1.5)}, frame, one(glow, 1.5)},
      {"halation", {wide}, frame, [&](float* p) { halation(p, w, h, wide, 1.5); }},
      {"flare", {fx("flare", 1)}, frame, one(flare, 1)},
      {"photocopy at the timeline frame",
       {fx("photocopy", 1)},
       frame,
       [&](float* p) { photocopy(p, w, h, engine::Effect{}, frame, 1); }},
      {"glitch with the clip's id",
       {fx("glitch", 3)},
       torn,
       [&](float* p) { glitch(p, w, h, fx("glitch", 3), torn, "c1", 3); }},
      {"scanlines",
       {fx("scanlines", 2)},
       frame,
       [&](float* p) { scanlines(p, w, h, engine::Effect{}, frame, 2); }},
      {"outline", {fx("outline", 1)}, frame, one(outline, 1)},
      {"shadow is held to 1", {fx("shadow", 1.7)}, frame, one(dropShadow, 1)},
      {"halftone is held to 1", {fx("halftone", 1.7)}, frame, one(halftone, 1)},
      {"edges are held to 1", {fx("edges", 1.7)}, frame, one(edgesOf, 1)},
      {"rgb_split takes the raw amount", {fx("rgb_split", 1.5)}, frame, one(rgbSplit, 1.5)},
      {"vignette takes the raw amount", {fx("vignette", 2)}, frame, one(vignette, 2)},
      {"the blur, then the outline, then the shadow",
       {fx("shadow", 1), fx("outline", 1), fx("blur", 1)},
       frame,
       [&](float* p) {
         // The clip lists these three in the opposite order, so a chain that followed the list
         // would give the shadow and the outline first.
         blur(p, w, h, engine::Effect{}, 1);
         outline(p, w, h, engine::Effect{}, 1);
         dropShadow(p, w, h, engine::Effect{}, 1);
       }},
      {"the looks after the RGB split, the grain after the looks",
       {fx("grain", 1), fx("scanlines", 1), wide, fx("rgb_split", 1)},
       frame,
       [&](float* p) {
         // Again the reverse of the clip's list. Note that grain takes its strength before the
         // frame, unlike photocopy and scanlines.
         rgbSplit(p, w, h, engine::Effect{}, 1);
         halation(p, w, h, wide, 1.5);
         scanlines(p, w, h, engine::Effect{}, frame, 1);
         grain(p, w, h, engine::Effect{}, 1, frame);
       }},
  };
  for (const Case& k : cases) {
    // Both sides start from their own copy of the block, since both draw in place.
    std::vector<float> chained = block, direct = block;
    FXApply(chained.data(), w, h, clipWith(k.effects), k.frame, 0);
    k.direct(direct.data());
    // Without this check two pictures left untouched would compare equal and the case would prove
    // nothing.
    EXPECT_NE(chained, block) << k.what << ": drew nothing";
    // Exact equality is intended: the same functions with the same arguments must give the same
    // floats, so an extra or missing step shows up however slight its effect.
    EXPECT_EQ(chained, direct) << k.what;
  }
}

// The grain has to depend on the timeline frame alone between these calls, so that rendering a
// frame again gives the same picture while neighbouring frames differ.
TEST(FXApply, GrainRepeatsForTheSameFrame) {
  const int w = 32, h = 16;
  // All four channels hold 0.25, alpha included, so the largest shift allowed below is 0.14 * 0.25
  // = 0.035.
  std::vector<float> grey(size_t(w * h) * 4, 0.25f);
  for (int x = 0; x < 4; x++) std::fill_n(&grey[size_t(x) * 4], 4, 0.0f);  // transparent
  const engine::Clip c = clipWith({fx("grain", 1)});
  // Copies the grey picture on each call; otherwise the second run would add grain on top of the
  // first.
  auto at = [&](int64_t f) {
    std::vector<float> pic = grey;
    FXApply(pic.data(), w, h, c, f, 0);
    return pic;
  };
  const std::vector<float> a = at(12), b = at(12), next = at(13);
  // Compares bytes, which is stricter than float equality: 0 and -0 would count as different.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  EXPECT_NE(a, next);
  for (int x = 0; x < 4; x++)
    for (int ch = 0; ch < 4; ch++) EXPECT_EQ(a[size_t(x) * 4 + size_t(ch)], 0) << x;
  // The noise stays within 0.14 × alpha, the same on every channel, and
  // spreads both ways.
  bool lighter = false, darker = false;
  // Starts at float 16, the fifth pixel, because the first four are the transparent ones checked
  // above.
  for (size_t i = 4 * 4; i < a.size(); i += 4) {
    const float d = a[i] - 0.25f;
    ASSERT_LE(std::abs(d), 0.14f * 0.25f + 1e-6f);
    ASSERT_EQ(a[i], a[i + 1]);
    ASSERT_EQ(a[i + 3], 0.25f);
    lighter = lighter || d > 0;
    darker = darker || d < 0;
  }
  // Noise that only brightened or only darkened would pass the bound above, so both signs must
  // occur.
  EXPECT_TRUE(lighter && darker);
}

}  // namespace
}  // namespace tulvo::render
