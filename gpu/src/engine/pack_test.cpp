/*
 * Packs a few pixels in each format and compares the exact bytes, covering clamping, rounding,
 * byte order and the padding of the last item.
 */
#include "gpu/src/engine/pack.h"

#include <gtest/gtest.h>

#include "gpu/src/engine/engine_test.h"

namespace tulvo::gpu {
namespace {

using testing::filled;
using testing::readBack;
using testing::testEngine;

// Takes the pixel count from `cover`, so it needs one entry a pixel even for formats without
// alpha. `form` must be a known name, as the lookup's result is used unchecked.
std::vector<std::uint8_t> packed(const std::string& form, const std::vector<float>& canvas,
                                 const std::vector<float>& cover, std::size_t bytes) {
  RenderEngine& engine = testEngine();
  const GpuBuffer& c = filled(engine, Slot::canvas, canvas);
  const GpuBuffer& v = filled(engine, Slot::cover, cover);
  // Stale bytes in "packed" would show where the kernel writes too little.
  filled(engine, Slot::packed, std::vector<std::uint8_t>(256, 0xee));
  Recording rec = engine.Record();
  const GpuBuffer& out = PackPass(engine, rec, cover.size(), *PackFormOf(form), c, v);
  engine.Submit(rec);
  return readBack<std::uint8_t>(engine, out, bytes);
}

TEST(Pack, Rgb24WritesWholeItemsOfFourPixels) {
  // Five pixels are two items, 24 bytes; channels past the canvas pack as 0.
  std::vector<float> canvas = {0.5f, 1.5f, -0.2f, 0,    1, 0.25f, 0.1f, 0.2f,
                               0.3f, 0.4f, 0.6f,  0.8f, 1, 0.5f,  0};
  auto got = packed("rgb24", canvas, std::vector<float>(5, 1), 24);
  // Values are clamped to 0 to 1, then rounded: 0.5 × 255 = 127.5 gives 128, and 1.5 gives 255.
  std::vector<std::uint8_t> want = {128, 255, 0,   0,   255, 64,  26, 51,
                                    77,  102, 153, 204, 255, 128, 0};
  // The fifth pixel ends at byte 15; the other nine bytes of its item must be zeros, not the stale
  // 0xee.
  want.resize(24, 0);
  EXPECT_EQ(got, want);
}

TEST(Pack, Rgb48leTwoPixelsAnItem) {
  // Low byte first: 0.5 × 65535 rounds to 0x8000, stored as 00 80.
  auto got = packed("rgb48le", {0.5f, 1, 0, 2, -1, 0.25f}, {1, 1}, 12);
  EXPECT_EQ(
      got, (std::vector<std::uint8_t>{0x00, 0x80, 0xff, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0x00, 0x40}));
}

TEST(Pack, Rgba64leTakesTheCoverageAsAlpha) {
  // Uncovered colour packs to zeros; covered colour stays straight.
  auto got = packed("rgba64le", {1, 1, 1, 1, 0.25f, 0}, {0, 0.5f}, 16);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0x00, 0x40, 0, 0,
                                            0x00, 0x80}));
}

TEST(Pack, FormsByName) {
  EXPECT_EQ(PackFormOf("rgb24")->pixelBytes, 3u);
  EXPECT_EQ(PackFormOf("rgb48le")->pixelBytes, 6u);
  EXPECT_EQ(PackFormOf("rgba64le")->groupPixels, 1u);
  EXPECT_FALSE(PackFormOf("rgba8"));
}

}  // namespace
}  // namespace tulvo::gpu
