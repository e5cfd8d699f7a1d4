// Effect recipes through whole frame requests.
#include "gpu/src/engine/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"

namespace tulvo::gpu {
namespace {

using testing::expectNear;
using testing::floatLayer;
using testing::pixels;
using testing::premultiplied;
using testing::readBack;
using testing::SharedFile;
using testing::testEngine;

constexpr std::uint64_t out = 4096;

// The layer's picture at 0, drawn alone on its own size with coverage;
// the result premultiplied, or the failure's message.
struct Drawn {
  std::vector<float> px;
  std::string failed;
};

Drawn drawWith(SharedFile& shm, const wireLayer& layer) {
  const std::uint32_t W = layer.pic.w, H = layer.pic.h;
  wire rq{.shm = shm.path(), .w = W, .h = H, .cover = true, .out = out, .layers = {layer}};
  errs::Status done = testEngine().frame(rq);
  if (!done) return {{}, done.error().message()};
  return {premultiplied(shm, out, std::size_t{W} * H), ""};
}

// A W × 1 row of opaque greys.
std::vector<float> greys(std::vector<float> values) {
  std::vector<float> out;
  for (float v : values) out.insert(out.end(), {v, v, v, 1});
  return out;
}

TEST(Effects, EveryKindOfTheTableIsDrawn) {
  SharedFile shm(8192);
  shm.put(0, pixels(16, {0.5f, 0.5f, 0.5f, 1}));
  for (const char* kind :
       {"invert",          "mono",      "vignette", "grain",      "glow",      "chroma_key",
        "chroma_distance", "luma_key",  "matte",    "show_matte", "color_pop", "ink",
        "edges",           "zoom_blur", "halftone", "rgb_split",  "glitch",    "scanlines",
        "photocopy",       "outline",   "shadow",   "halation",   "flare",     "blur"}) {
    wireLayer layer = floatLayer(0, 4, 4);
    layer.fx = {FX{.kind = kind, .boxes = {1}, .p = {0.5f, 1, 1, 1}, .i = {4, 1}}};
    EXPECT_EQ(drawWith(shm, layer).failed, "") << kind;
  }
}

TEST(Effects, BlurByEachRadiusAboveZero) {
  SharedFile shm(8192);
  shm.put(0, greys({0, 0.3f, 0.6f, 0.9f}));
  struct Case {
    std::vector<std::int32_t> boxes;
    std::vector<float> want;
  } cases[] = {
      {{}, {0, 0.3f, 0.6f, 0.9f}},
      {{0, -2}, {0, 0.3f, 0.6f, 0.9f}},
      {{1}, {0.1f, 0.3f, 0.6f, 0.8f}},
      // Again by 1: (0.1 + 0.1 + 0.3) / 3, ...
      {{1, 0, 1}, {0.166667f, 0.333333f, 0.566667f, 0.733333f}},
  };
  for (const Case& c : cases) {
    wireLayer layer = floatLayer(0, 4, 1);
    layer.fx = {FX{.kind = "blur", .boxes = c.boxes}};
    expectNear(drawWith(shm, layer).px, greys(c.want));
  }
}

TEST(Effects, HalationAddsTheBlurredLightAroundTheBrightPart) {
  SharedFile shm(8192);
  shm.put(0, greys({0, 1, 0}));
  wireLayer layer = floatLayer(0, 3, 1);
  // Bright above 0.5 with softness 0.5; light added as it is, at strength 1.
  layer.fx = {FX{.kind = "halation", .boxes = {1}, .p = {0.5f, 0.5f, 0, 1}}};
  const float third = 1.0f / 3;
  expectNear(drawWith(shm, layer).px, greys({third, 1, third}));
}

TEST(Effects, FlareWithoutARadiusStillRunsItsSteps) {
  RenderEngine& engine = testEngine();
  SharedFile shm(8192);
  // A bright row of three over a dark frame of 5 × 3.
  std::vector<float> pic = pixels(15, {0, 0, 0, 1});
  for (int x = 1; x < 4; ++x) std::fill_n(pic.begin() + (5 + x) * 4, 3, 1.0f);
  shm.put(0, pic);
  for (std::int32_t radius : {0, -1}) {
    wireLayer layer = floatLayer(0, 5, 3);
    layer.fx = {FX{.kind = "flare", .p = {0.5f, 0.5f, 0, 1}, .i = {1, radius}}};
    Drawn d = drawWith(shm, layer);
    ASSERT_EQ(d.failed, "");
    // The slices equal the bright part, which the last step takes off again.
    expectNear(d.px, pic);
    // The bright part, and the middle slice of its run unblurred.
    std::vector<float> bright = pixels(15, {0, 0, 0, 0});
    for (int x = 1; x < 4; ++x) std::fill_n(bright.begin() + (5 + x) * 4, 4, 1.0f);
    expectNear(readBack<float>(engine, engine.SlotState(Slot::glo).buffer(), 60), bright);
    expectNear(readBack<float>(engine, engine.SlotState(Slot::aux).buffer(), 60), bright);
  }
  // With a radius the slice is blurred across the rows: light above and below it.
  wireLayer layer = floatLayer(0, 5, 3);
  layer.fx = {FX{.kind = "flare", .p = {0.5f, 0.5f, 0, 1}, .i = {1, 1}}};
  Drawn d = drawWith(shm, layer);
  ASSERT_EQ(d.failed, "");
  EXPECT_GT(d.px[2 * 4], 0.05f);
  EXPECT_GT(d.px[(10 + 2) * 4], 0.05f);
  EXPECT_EQ(d.px[0], 0.0f);
}

TEST(Effects, OnlyEightBandsReachTheKernel) {
  SharedFile shm(8192);
  const std::vector<float> row = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  shm.put(0, row);
  FX glitch{.kind = "glitch", .i = {10, 0}};
  // Eight bands below the picture, then two over its row that would shift it.
  for (int b = 0; b < 8; ++b) glitch.bands.push_back({5, 1, 0, 0});
  glitch.bands.push_back({0, 1, 1, 0});
  glitch.bands.push_back({0, 1, 2, 0});
  wireLayer layer = floatLayer(0, 4, 1);
  layer.fx = {glitch};
  expectNear(drawWith(shm, layer).px, row);
  // The same band in the eighth place shifts the row by one.
  glitch.bands[7] = {0, 1, 1, 0};
  layer.fx = {glitch};
  expectNear(drawWith(shm, layer).px, {0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1});
}

TEST(Effects, AnUnknownKindDropsTheWholeLayer) {
  RenderEngine& engine = testEngine();
  SharedFile shm(8192);
  shm.put(0, pixels(4, {1, 0, 0, 1}));
  shm.put(256, pixels(4, {0, 1, 0, 1}));
  // A red layer drawn through the layer buffer.
  wireLayer red = floatLayer(0, 2, 2);
  red.fx = {FX{.kind = "invert"}};
  ASSERT_EQ(drawWith(shm, red).failed, "");
  wireLayer green = floatLayer(256, 2, 2);
  green.fx = {FX{.kind = "invert", .v = 1}, FX{.kind = "Blur"}};
  green.echo = State{.key = "dropped/echo", .fade = 1};
  EXPECT_EQ(drawWith(shm, green).failed, "no effect Blur on the GPU");
  // Neither cleared, placed nor inverted: the red layer is still there.
  EXPECT_EQ(readBack<float>(engine, engine.SlotState(Slot::layer).buffer(), 16),
            pixels(4, {1, 0, 0, 1}));
  EXPECT_FALSE(engine.Keeps("dropped/echo"));
  green.fx.pop_back();
  expectNear(drawWith(shm, green).px, pixels(4, {1, 0, 1, 1}));
}

TEST(Effects, ReachPastTheRectangleIsMixed) {
  SharedFile shm(8192);
  shm.put(0, pixels(1, {1, 1, 1, 1}));
  // One white pixel drawn at (0, 0) of a 3 × 1 frame, its shadow one to the right.
  wireLayer layer{
      .pic = {.off = 0, .w = 1, .h = 1, .fmt = "f32"},
      .rect = {0, 0, 1, 1},
      .crop = {0, 0, 1, 1},
      .xs = {wireXf{.w = 1, .h = 1, .cx = 0.5, .cy = 0.5}},
      .fx = {FX{.kind = "shadow", .tint = RGB{0, 0, 1}, .p = {1, 0, 0, 0}, .i = {1, 0}}},
      .af = 1};
  wire rq{.shm = shm.path(), .w = 3, .h = 1, .cover = true, .out = out, .layers = {layer}};
  ASSERT_TRUE(testEngine().frame(rq));
  expectNear(premultiplied(shm, out, 3), {1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0});
}

}  // namespace
}  // namespace tulvo::gpu
