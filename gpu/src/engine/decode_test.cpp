#include "gpu/src/engine/decode.h"

#include <gtest/gtest.h>

#include "gpu/src/engine/engine_test.h"

namespace tulvo::gpu {
namespace {

using testing::readBack;
using testing::testEngine;

std::vector<float> decodedPic(RenderEngine& engine, std::size_t pixels) {
  return readBack<float>(engine, engine.slotState(Slot::pic).buffer(), pixels * 4);
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want, float tol = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

TEST(Unpack, Rgba8PremultipliesByTheStraightAlpha) {
  RenderEngine& engine = testEngine();
  // Three pixels: half-transparent red, transparent with colour, opaque grey.
  auto raw = bytes({255, 0, 0, 128, 200, 100, 50, 0, 51, 102, 153, 255});
  Recording rec = engine.record();
  ASSERT_TRUE(unpackPass(engine, rec, Unpack{.w = 3, .h = 1, .fmt = 0}, raw));
  engine.submit(rec);
  float a = 128.0f / 255.0f;
  expectNear(decodedPic(engine, 3), {a, 0, 0, a, 0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 1});
}

TEST(Unpack, Rgba16ReadsLittleEndianSamples) {
  RenderEngine& engine = testEngine();
  // (65535, 0, 0, 65535) and (32768, 16384, 0, 32768), each sample low byte first.
  auto raw = bytes({0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff, 0x00, 0x80, 0x00, 0x40, 0, 0, 0x00, 0x80});
  Recording rec = engine.record();
  // Two rows of one pixel: the row index reaches the second pixel.
  ASSERT_TRUE(unpackPass(engine, rec, Unpack{.w = 1, .h = 2, .fmt = 1}, raw));
  engine.submit(rec);
  float a = 32768.0f / 65535.0f;
  expectNear(decodedPic(engine, 2), {1, 0, 0, 1, a * a, 16384.0f / 65535.0f * a, 0, a});
}

TEST(Unpack, CoversEveryPixelOfAPictureLargerThanOneGroup) {
  RenderEngine& engine = testEngine();
  const std::uint32_t w = 37, h = 19;
  std::vector<std::byte> raw(w * h * 4);
  for (std::size_t i = 0; i < w * h; ++i) {
    raw[4 * i] = static_cast<std::byte>(i % 256);
    raw[4 * i + 3] = std::byte{255};
  }
  Recording rec = engine.record();
  ASSERT_TRUE(unpackPass(engine, rec, Unpack{.w = w, .h = h}, raw));
  engine.submit(rec);
  auto pic = decodedPic(engine, w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    ASSERT_NEAR(pic[4 * i], (i % 256) / 255.0f, 1e-6f) << i;
    ASSERT_EQ(pic[4 * i + 3], 1.0f) << i;
  }
}

TEST(Unpack, RefusesSizesThatDoNotFit) {
  RenderEngine& engine = testEngine();
  Recording rec = engine.record();
  // 2^32-1 squared times 16 wraps 64 bits.
  auto huge = unpackPass(engine, rec, Unpack{.w = 0xffffffffu, .h = 0xffffffffu}, {});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(),
            "a 4294967295×4294967295 picture is more than this GPU holds in one buffer");
  EXPECT_FALSE(unpackPass(engine, rec, Unpack{.w = 2, .h = 1}, bytes({1, 2, 3, 4})));
  engine.submit(rec);
  engine.finish();
}

}  // namespace
}  // namespace tulvo::gpu
