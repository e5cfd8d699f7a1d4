// A layer of neither nodes nor matte is placed and mixed in one pass; the
// same layers behind an opaque matte take the place, matte and mix passes.
// Both must give the same bytes, over a background or onto an empty canvas,
// on frames whose rows start inside a quad of pixels or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"
#include "gpu/src/engine/render_engine.h"

namespace tulvo::gpu {
namespace {

using testing::floatLayer;
using testing::narrowEngine;
using testing::PH;
using testing::picture;
using testing::pixels;
using testing::PW;
using testing::SharedFile;
using testing::straight;
using testing::testEngine;

constexpr std::uint64_t bgAt = 0, topAt = 16384, straightAt = 20480, maskAt = 24576,
                        opaqueAt = 28672, out = 45056, fileSize = 65536;
struct Case {
  const char* name;
  std::function<void(wireLayer&)> set;
};

// The picture at half size again, centred near the frame's middle.
wireLayer top(std::uint32_t W, std::uint32_t H) {
  return wireLayer{.pic = {.off = topAt, .w = PW, .h = PH, .fmt = "f32"},
                   .rect = {5, 3, W - 6, H - 2},
                   .crop = {0, 0, 1, 1},
                   .xs = {wireXf{.w = 24, .h = 18, .cx = W / 2.0 + 0.3, .cy = H / 2.0 - 0.2}},
                   .af = 1};
}

const Case cases[] = {
    {"normal", [](wireLayer&) {}},
    {"screen", [](wireLayer& l) { l.mode = 2; }},
    {"multiply at 0.6 opacity",
     [](wireLayer& l) {
       l.mode = 1;
       l.af = 0.6f;
     }},
    {"scaled down", [](wireLayer& l) { l.xs[0].w = 9.5, l.xs[0].h = 7.25; }},
    {"turned", [](wireLayer& l) { l.xs[0].rot = 33; }},
    {"cropped",
     [](wireLayer& l) {
       l.crop = {0.13, 0.2, 0.81, 0.9};
     }},
    {"off the canvas's right and bottom",
     [](wireLayer& l) {
       l.xs[0].cx = 31;
       l.xs[0].cy = 21;
       l.rect = {19, 12, 60, 40};
     }},
    {"off the canvas's left and top",
     [](wireLayer& l) {
       l.xs[0].cx = 3;
       l.xs[0].cy = 2;
       l.rect = {0, 0, 15, 11};
     }},
    {"across the whole canvas",
     [](wireLayer& l) {
       l.xs[0].w = 60;
       l.xs[0].h = 40;
       l.rect = {0, 0, 100, 100};
     }},
    {"pixel for pixel, 8-bit",
     [](wireLayer& l) {
       l.pic = {.off = straightAt, .w = PW, .h = PH, .fmt = "rgba8"};
       l.xs[0] = wireXf{.w = PW, .h = PH, .cx = 15, .cy = 11};
     }},
    {"masked", [](wireLayer& l) { l.mask = maskAt; }},
    {"graded",
     [](wireLayer& l) {
       l.grade = wireGrade{.m = {1.2, 0.1, 0, 0.02, 0, 0.9, 0.1, 0, 0.1, 0, 1.1, -0.03}, .mix = 1};
     }},
    {"two placements",
     [](wireLayer& l) {
       l.xs.push_back(l.xs[0]);
       l.xs[1].cx += 2.5;
     }},
};

std::vector<std::uint8_t> drawn(RenderEngine& engine, SharedFile& shm, const wire& rq,
                                std::size_t length) {
  shm.put(out, std::vector<std::uint8_t>(length + 64, 0xAB));
  auto done = engine.frame(rq);
  EXPECT_TRUE(done) << done.error().message();
  std::vector<std::uint8_t> bytes = shm.bytes();
  // The result ends where it should.
  EXPECT_EQ(bytes[out + length], 0xAB);
  return {bytes.begin() + out, bytes.begin() + out + length};
}

std::vector<std::uint8_t> drawn(SharedFile& shm, const wire& rq, std::size_t length) {
  return drawn(testEngine(), shm, rq, length);
}

// Each case of the table on frames of 851 pixels (rows starting anywhere in
// a quad) and of 864, with and without coverage and a background: the
// request without the case's layer, its length and the layer.
void eachCase(
    SharedFile& shm,
    const std::function<void(wire&, std::size_t, wireLayer&, bool cover, bool over)>& check) {
  shm.put(topAt, picture());
  shm.put(straightAt, straight());
  for (auto [W, H] : {std::pair{37u, 23u}, std::pair{36u, 24u}}) {
    std::vector<float> bg, mask;
    for (std::uint32_t i = 0; i < W * H; ++i) {
      float a = i % 7 == 0 ? 0.0f : 0.8f;
      bg.insert(bg.end(), {a * float(i % W) / W, a * 0.4f, a * float(i / W) / H, a});
      mask.push_back(float(i % 11) / 10);
    }
    shm.put(bgAt, bg);
    shm.put(maskAt, mask);
    shm.put(opaqueAt, pixels(W * H, {0.5f, 0.5f, 0.5f, 1}));
    for (bool cover : {false, true})
      for (bool over : {true, false})
        for (const Case& c : cases) {
          SCOPED_TRACE(::testing::Message()
                       << c.name << ", " << W << "×" << H << (cover ? ", covered" : "")
                       << (over ? ", over a background" : ""));
          wireLayer layer = top(W, H);
          c.set(layer);
          wire rq{.shm = shm.path(), .w = W, .h = H, .cover = cover, .out = out};
          if (over) rq.layers.push_back(floatLayer(bgAt, W, H));
          check(rq, std::size_t{W} * H * (cover ? 16 : 12), layer, cover, over);
        }
  }
}

TEST(PlaceMix, DrawsAsThePlaceAndMixPasses) {
  SharedFile shm(fileSize);
  eachCase(shm, [&](wire& rq, std::size_t length, wireLayer& layer, bool cover, bool over) {
    wireMatte opaque{.layer = floatLayer(opaqueAt, rq.w, rq.h), .alpha = 1};
    const std::vector<std::uint8_t> under = drawn(shm, rq, length);
    rq.layers.push_back(layer);
    const std::vector<std::uint8_t> fused = drawn(shm, rq, length);
    for (wireLayer& l : rq.layers) l.matte = opaque;
    const std::vector<std::uint8_t> split = drawn(shm, rq, length);
    // Multiplying the uncovered black leaves it black.
    if (over || cover || layer.mode != 1) {
      EXPECT_NE(fused, under) << "the layer drew nothing";
    }
    EXPECT_EQ(fused, split);
  });
}

// The canvas and its coverage stored as 64-bit words hold the same bits.
TEST(PlaceMix, StoresTheSameBytesInWideAndNarrowWords) {
  SharedFile shm(fileSize);
  eachCase(shm, [&](wire& rq, std::size_t length, wireLayer& layer, bool, bool) {
    rq.layers.push_back(layer);
    EXPECT_EQ(drawn(shm, rq, length), drawn(narrowEngine(), shm, rq, length));
  });
}

// A picture read texel for texel skips its picture coordinates unless a
// crop needs them: a crop past its edges keeps it whole, and a crop inside
// them leaves the background wherever a pixel's centre falls outside it.
TEST(PlaceMix, KeepsAPixelForPixelPictureWithinItsCrop) {
  SharedFile shm(fileSize);
  shm.put(straightAt, straight());
  constexpr std::uint32_t W = 36, H = 24;
  std::vector<float> bg;
  for (std::uint32_t i = 0; i < W * H; ++i) bg.insert(bg.end(), {0.2f, float(i % W) / W, 0.6f, 1});
  shm.put(bgAt, bg);
  const std::size_t length = std::size_t{W} * H * 12;
  wire rq{.shm = shm.path(), .w = W, .h = H, .out = out, .layers = {floatLayer(bgAt, W, H)}};
  const std::vector<std::uint8_t> under = drawn(shm, rq, length);
  // The picture's texel (0, 0) lands on canvas pixel (7, 5).
  wireLayer layer = top(W, H);
  layer.pic = {.off = straightAt, .w = PW, .h = PH, .fmt = "rgba8"};
  layer.xs[0] = wireXf{.w = PW, .h = PH, .cx = 15, .cy = 11};
  rq.layers.push_back(layer);
  const std::vector<std::uint8_t> whole = drawn(shm, rq, length);
  ASSERT_NE(whole, under);
  rq.layers.back().crop = {-1, -1, 2, 2};
  EXPECT_EQ(drawn(shm, rq, length), whole);
  rq.layers.back().crop = {0.25, 0.25, 0.75, 0.75};
  const std::vector<std::uint8_t> cropped = drawn(shm, rq, length);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      // Texels 4 to 11 across and 3 to 8 down have their centres inside.
      const bool inside = x >= 7 + 4 && x <= 7 + 11 && y >= 5 + 3 && y <= 5 + 8;
      const std::size_t at = (std::size_t{y} * W + x) * 12;
      const auto& want = inside ? whole : under;
      EXPECT_TRUE(std::equal(cropped.begin() + at, cropped.begin() + at + 12, want.begin() + at))
          << "pixel " << x << ", " << y << (inside ? " inside" : " outside") << " the crop";
    }
}

}  // namespace
}  // namespace tulvo::gpu
