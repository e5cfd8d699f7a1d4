#include "internal/render/fx_chain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tulvo::render {
namespace {

using RGBA = std::array<float, 4>;

engine::Effect fx(std::string kind, double amount, std::string color = "") {
  engine::Effect e;
  e.kind = std::move(kind);
  e.amount = amount;
  e.color = std::move(color);
  return e;
}

engine::Clip clipWith(std::vector<engine::Effect> effects, engine::Anim anim = {}) {
  engine::Clip c;
  c.id = "c1";
  c.fx = std::move(effects);
  c.anim = std::move(anim);
  return c;
}

// A row of pixels, one picture w × 1.
std::vector<float> row(const std::vector<RGBA>& px) {
  std::vector<float> pic;
  for (const RGBA& p : px) pic.insert(pic.end(), p.begin(), p.end());
  return pic;
}

constexpr RGBA green{0, 1, 0, 1}, red{1, 0, 0, 1}, magenta{1, 0, 1, 1}, white{1, 1, 1, 1},
    clear{0, 0, 0, 0};
constexpr float Yg = 0.7152f;  // the luma of pure green

TEST(FXApply, EffectsOnARowOfPixels) {
  engine::Effect lowHigh = fx("luma_key", 1);
  lowHigh.low = 0.3;
  lowHigh.high = 0.7;
  lowHigh.invert = true;
  engine::Effect matte = fx("chroma_key", 1);
  matte.show_matte = true;
  engine::Effect spill = fx("chroma_key", 0.5);
  spill.no_spill = true;
  engine::Effect cold = fx("ink", 1, "#0000ff");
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
      {"blue keys by its dominance", clipWith({fx("chroma_key", 1, "#0000ff")}),
       {{0, 0, 1, 1}, green}, {clear, green}},
      {"#ff00ff keys by distance", clipWith({fx("chroma_key", 1, "#ff00ff")}),
       {magenta, green}, {clear, green}},
      {"the text green is white, keyed by distance", clipWith({fx("chroma_key", 1, "green")}),
       {white, green}, {clear, green}},
      {"only the first chroma_key counts",
       clipWith({fx("chroma_key", 1, "#ff0000"), fx("chroma_key", 1)}),
       {red, green},
       {clear, green}},
      {"the matte shown as opaque grey", clipWith({matte}), {green, red}, {{0, 0, 0, 1}, white}},
      {"a luma key without bounds removes near-black only", clipWith({fx("luma_key", 1)}),
       {{0, 0, 0, 1}, {0.05f, 0.05f, 0.05f, 1}, {0.025f, 0.025f, 0.025f, 1}},
       {clear, {0.05f, 0.05f, 0.05f, 1}, {0.0125f, 0.0125f, 0.0125f, 0.5f}}},
      {"an inverted luma key keeps what lies outside low..high", clipWith({lowHigh}),
       {{0.5f, 0.5f, 0.5f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.9f, 0.9f, 0.9f, 1}},
       {clear, {0.1f, 0.1f, 0.1f, 1}, {0.9f, 0.9f, 0.9f, 1}}},
      {"invert, opaque and within half an alpha", clipWith({fx("invert", 1)}),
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
      {"mono half way to the luma", clipWith({fx("mono", 0.5)}),
       {green},
       {{Yg / 2, (1 + Yg) / 2, Yg / 2, 1}}},
      {"color_pop keeps red, greys green, leaves grey", clipWith({fx("color_pop", 1)}),
       {red, green, {0.3f, 0.3f, 0.3f, 1}},
       {red, {Yg, Yg, Yg, 1}, {0.3f, 0.3f, 0.3f, 1}}},
      {"ink splits at the level within a ramp of 0.02", clipWith({fx("ink", 1)}),
       {{0.49f, 0.49f, 0.49f, 1}, {0.51f, 0.51f, 0.51f, 1}, {0.25f, 0.25f, 0.25f, 0.5f}},
       {{0, 0, 0, 1}, white, {0.25f, 0.25f, 0.25f, 0.5f}}},
      {"ink's light colour", clipWith({cold}), {white}, {{0, 0, 1, 1}}},
      {"edges of a flat row are black, alpha kept", clipWith({fx("edges", 1)}),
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
    ASSERT_TRUE(FXApply(pic.data(), w, 1, k.clip, 0, 0)) << k.what;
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
  for (size_t i = 3; i < pic.size(); i += 4) pic[i] = 1;
  ASSERT_TRUE(FXApply(pic.data(), w, h, clipWith({fx("vignette", 1), fx("invert", 1)}), 0, 0));
  const float* centre = &pic[size_t((h / 2) * w + w / 2) * 4];
  const float* corner = &pic[0];
  EXPECT_FLOAT_EQ(centre[0], 1);
  EXPECT_LT(corner[0], 0.01f);
  EXPECT_EQ(corner[3], 1);
}

TEST(FXApply, AKindNotDrawnHereYetIsRefusedBeforeAnythingIsDrawn) {
  std::vector<float> pic = row({{0.2f, 0.5f, 0.9f, 1}});
  const std::vector<float> before = pic;
  errs::Status st =
      FXApply(pic.data(), 1, 1, clipWith({fx("invert", 1), fx("glow", 0.3)}), 0, 0);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "the effect glow is not drawn here yet");
  EXPECT_EQ(pic, before);
  // Off, it needs nothing.
  EXPECT_TRUE(FXApply(pic.data(), 1, 1, clipWith({fx("glow", 0)}), 0, 0));
}

TEST(FXApply, GrainRepeatsForTheSameFrame) {
  const int w = 32, h = 16;
  std::vector<float> grey(size_t(w * h) * 4, 0.25f);
  for (int x = 0; x < 4; x++) std::fill_n(&grey[size_t(x) * 4], 4, 0.0f);  // transparent
  const engine::Clip c = clipWith({fx("grain", 1)});
  auto at = [&](int64_t f) {
    std::vector<float> pic = grey;
    EXPECT_TRUE(FXApply(pic.data(), w, h, c, f, 0));
    return pic;
  };
  const std::vector<float> a = at(12), b = at(12), next = at(13);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  EXPECT_NE(a, next);
  for (int x = 0; x < 4; x++)
    for (int ch = 0; ch < 4; ch++) EXPECT_EQ(a[size_t(x) * 4 + size_t(ch)], 0) << x;
  // The noise stays within 0.14 × alpha, the same on every channel, and
  // spreads both ways.
  bool lighter = false, darker = false;
  for (size_t i = 4 * 4; i < a.size(); i += 4) {
    const float d = a[i] - 0.25f;
    ASSERT_LE(std::abs(d), 0.14f * 0.25f + 1e-6f);
    ASSERT_EQ(a[i], a[i + 1]);
    ASSERT_EQ(a[i + 3], 0.25f);
    lighter = lighter || d > 0;
    darker = darker || d < 0;
  }
  EXPECT_TRUE(lighter && darker);
}

}  // namespace
}  // namespace tulvo::render
