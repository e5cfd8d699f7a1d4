#include "gpu/src/engine/decode.h"

#include <gtest/gtest.h>

#include <functional>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"
#include "internal/gpu/wire/form.h"

namespace tulvo::gpu {
namespace {

using testing::expectNear;
using testing::readBack;
using testing::testEngine;

std::vector<float> decodedPic(RenderEngine& engine, std::size_t pixels) {
  return readBack<float>(engine, engine.SlotState(Slot::pic).buffer(), pixels * 4);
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
  Recording rec = engine.Record();
  ASSERT_TRUE(UnpackPass(engine, rec, Unpack{.w = 3, .h = 1, .fmt = 0}, raw));
  engine.Submit(rec);
  float a = 128.0f / 255.0f;
  expectNear(decodedPic(engine, 3), {a, 0, 0, a, 0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 1});
}

TEST(Unpack, Rgba16ReadsLittleEndianSamples) {
  RenderEngine& engine = testEngine();
  // (65535, 0, 0, 65535) and (32768, 16384, 0, 32768), each sample low byte first.
  auto raw = bytes({0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff, 0x00, 0x80, 0x00, 0x40, 0, 0, 0x00, 0x80});
  Recording rec = engine.Record();
  // Two rows of one pixel: the row index reaches the second pixel.
  ASSERT_TRUE(UnpackPass(engine, rec, Unpack{.w = 1, .h = 2, .fmt = 1}, raw));
  engine.Submit(rec);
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
  Recording rec = engine.Record();
  ASSERT_TRUE(UnpackPass(engine, rec, Unpack{.w = w, .h = h}, raw));
  engine.Submit(rec);
  auto pic = decodedPic(engine, w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    ASSERT_NEAR(pic[4 * i], (i % 256) / 255.0f, 1e-6f) << i;
    ASSERT_EQ(pic[4 * i + 3], 1.0f) << i;
  }
}

TEST(Unpack, RefusesSizesThatDoNotFit) {
  RenderEngine& engine = testEngine();
  Recording rec = engine.Record();
  // 2^32-1 squared times 16 wraps 64 bits.
  auto huge = UnpackPass(engine, rec, Unpack{.w = 0xffffffffu, .h = 0xffffffffu}, {});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(),
            "a 4294967295×4294967295 picture is more than this GPU holds in one buffer");
  EXPECT_FALSE(UnpackPass(engine, rec, Unpack{.w = 2, .h = 1}, bytes({1, 2, 3, 4})));
  engine.Submit(rec);
  engine.Finish();
}

// The decoded picture as floats, whether the kernel wrote 16-bit channels or floats.
std::vector<float> unyuvPic(RenderEngine& engine, const Yv& yv, const std::vector<std::byte>& raw) {
  Recording rec = engine.Record();
  auto pic = UnyuvPass(engine, rec, yv, raw);
  EXPECT_TRUE(pic);
  engine.Submit(rec);
  if (!pic || !pic->isRGBA16()) return decodedPic(engine, yv.w * yv.h);
  std::vector<float> out;
  for (std::uint16_t v : readBack<std::uint16_t>(engine, *pic->buffer(), yv.w * yv.h * 4))
    out.push_back(v / 65535.0f);
  return out;
}

// Little-endian 16-bit samples as bytes.
std::vector<std::byte> samples16(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) {
    out.push_back(static_cast<std::byte>(v & 255));
    out.push_back(static_cast<std::byte>(v >> 8));
  }
  return out;
}

constexpr float kr709 = 0.2126f, kb709 = 0.0722f;

// With Y 0, V neutral and kb 0.5, blue is (U − 128) / 255: the interpolated
// chroma shows directly.
TEST(Unyuv, InterpolatesChromaBetweenRowsAndClampsTheLastColumn) {
  RenderEngine& engine = testEngine();
  std::vector<std::byte> raw(12, std::byte{0});
  // 3 × 4 luma, 4:2:0: a 2 × 2 U plane of 128 + {10, 50; 90, 127}.
  for (int u : {138, 178, 218, 255}) raw.push_back(static_cast<std::byte>(u));
  for (int i = 0; i < 4; ++i) raw.push_back(std::byte{128});
  Yv yv{.w = 3,
        .h = 4,
        .bytes = 1,
        .depth = 8,
        .sx = 1,
        .sy = 1,
        .full = 1,
        .kr = 0,
        .kb = 0.5f,
        .off = {0, 12, 16, 0},
        .stride = {3, 2, 2, 0}};
  auto pic = unyuvPic(engine, yv, raw);
  const float u[2][2] = {{10, 50}, {90, 127}};
  // cy per luma row: row 0 reads chroma row 0 only, row 1 mixes 0.75 and 0.25.
  const float cys[4] = {0, 0.25f, 0.75f, 1};
  const float cxs[3] = {0, 0.5f, 1};  // the odd last column clamps to chroma column 1
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) {
      float cx = cxs[x], cy = cys[y];
      float top = u[0][0] + (u[0][1] - u[0][0]) * cx;
      float bottom = u[1][0] + (u[1][1] - u[1][0]) * cx;
      float want = (top + (bottom - top) * cy) / 255.0f;
      EXPECT_NEAR(pic[(y * 3 + x) * 4 + 2], want, 1e-5f) << x << "," << y;
      EXPECT_EQ(pic[(y * 3 + x) * 4 + 3], 1.0f);
    }
  }
}

TEST(Unyuv, DecodesTable) {
  RenderEngine& engine = testEngine();
  struct Case {
    const char* name;
    Yv yv;
    std::vector<std::byte> raw;
    std::vector<float> want;
  };
  auto cat = [](std::vector<std::byte> a, const std::vector<std::byte>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const float g1 = (1 - kr709 * 1.7874f - kb709) / (1 - kr709 - kb709);
  const Case cases[] = {
      // p010le: samples in the high ten bits; 4096 is limited black, 940 << 6 white.
      // V at 960 (cr 0.5) tells U from V in the interleaved plane.
      {"p010 semi-planar",
       {.w = 2,
        .h = 1,
        .bytes = 2,
        .depth = 10,
        .high = 1,
        .sx = 1,
        .sy = 1,
        .semi = 1,
        .kr = kr709,
        .kb = kb709,
        .off = {0, 4, 0, 0},
        .stride = {4, 4, 0, 0}},
       samples16({64 << 6, 940 << 6, 512 << 6, 960 << 6}),
       {0.7874f, 0, 0, 1, 1, g1, 1, 1}},
      // Limited range: blue below 0 clamps, but green uses the unclamped blue.
      {"limited clamps per channel",
       {.w = 1,
        .h = 1,
        .bytes = 1,
        .depth = 8,
        .kr = kr709,
        .kb = kb709,
        .off = {0, 1, 2, 0},
        .stride = {1, 1, 1, 0}},
       bytes({126, 16, 128}),
       {0.502283f, 0.595945f, 0, 1}},
      // An alpha plane scales the colour: premultiplied output.
      {"alpha plane",
       {.w = 1,
        .h = 1,
        .bytes = 1,
        .depth = 8,
        .alpha = 1,
        .full = 1,
        .kr = kr709,
        .kb = kb709,
        .off = {0, 1, 2, 3},
        .stride = {1, 1, 1, 1}},
       bytes({255, 128, 128, 51}),
       {0.2f, 0.2f, 0.2f, 0.2f}},
      // 16-bit samples at byte 2 of a word, without the high shift.
      {"16-bit low samples",
       {.w = 2,
        .h = 1,
        .bytes = 2,
        .depth = 16,
        .full = 1,
        .kr = kr709,
        .kb = kb709,
        .off = {0, 4, 8, 0},
        .stride = {4, 4, 4, 0}},
       cat(samples16({0, 65535}), samples16({32768, 32768, 32768, 32768})),
       {0, 0, 0, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(unyuvPic(engine, c.yv, c.raw), c.want, 1e-4f);
  }
}

TEST(Unyuv, PadsAPartWordWithZeros) {
  RenderEngine& engine = testEngine();
  // Leave other bytes in "raw" first, so stale padding would show.
  testing::filled(engine, Slot::raw, std::vector<std::uint32_t>(4, 0xffffffffu));
  // 3 × 1 4:4:4: nine bytes, one past two words.
  auto raw = bytes({255, 0, 128, 128, 128, 128, 128, 128, 7});
  Yv yv{.w = 3,
        .h = 1,
        .bytes = 1,
        .depth = 8,
        .full = 1,
        .kr = kr709,
        .kb = kb709,
        .off = {0, 3, 6, 0},
        .stride = {3, 3, 3, 0}};
  auto pic = unyuvPic(engine, yv, raw);
  EXPECT_NEAR(pic[0], 1, 1e-5f);
  auto words = readBack<std::uint32_t>(engine, engine.SlotState(Slot::raw).buffer(), 3);
  EXPECT_EQ(words[2], 7u);
}

// A device that reads no 16-bit texels gets the same picture in floats.
TEST(Unyuv, FloatsAndSixteenBitChannelsAgree) {
  RenderEngine& engine = testEngine();
  if (!engine.ReadsRGBA16()) GTEST_SKIP() << "the device reads no 16-bit texels";
  // 7 × 3 4:2:0 (rows and chroma rows off word boundaries) and 5 × 2
  // semi-planar 16-bit with alpha-free 4:2:2 chroma.
  std::vector<std::byte> planar(7 * 3 + 2 * 4 * 2), semi(2 * (5 * 2 + 2 * 3 * 2));
  for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = std::byte(37 * i + 11);
  for (std::size_t i = 0; i < semi.size(); ++i) semi[i] = std::byte(53 * i + 7);
  struct Case {
    const char* name;
    Yv yv;
    const std::vector<std::byte>& raw;
  } cases[] = {
      {"yuv420p 7×3",
       Yv{.w = 7, .h = 3, .bytes = 1, .depth = 8, .sx = 1, .sy = 1, .kr = kr709, .kb = kb709,
          .off = {0, 21, 29, 0}, .stride = {7, 4, 4, 0}},
       planar},
      {"16-bit semi-planar 4:2:2 5×2",
       Yv{.w = 5, .h = 2, .bytes = 2, .depth = 10, .high = 1, .sx = 1, .semi = 1, .kr = kr709,
          .kb = kb709, .off = {0, 20, 0, 0}, .stride = {10, 12, 0, 0}},
       semi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> sixteen = unyuvPic(engine, c.yv, c.raw);
    engine.UseRGBA16(false);
    const std::vector<float> floats = unyuvPic(engine, c.yv, c.raw);
    engine.UseRGBA16(true);
    expectNear(sixteen, floats, 1e-5f);
  }
}

// Rows at whole words (built as such) and rows a byte past them read the
// same samples: 16 × 3 4:2:0, its rows tight or with a byte of padding.
TEST(Unyuv, RowsOffWordsDecodeAsRowsOnThem) {
  RenderEngine& engine = testEngine();
  constexpr std::uint32_t w = 16, h = 3, cw = 8, ch = 2;
  auto laid = [&](std::uint32_t pad) {
    const std::uint32_t ys = w + pad, cs = cw + pad;
    Yv yv{.w = w, .h = h, .bytes = 1, .depth = 8, .sx = 1, .sy = 1, .kr = kr709, .kb = kb709,
          .off = {0, ys * h, ys * h + cs * ch, 0}, .stride = {ys, cs, cs, 0}};
    std::vector<std::byte> raw(ys * h + 2 * cs * ch, std::byte{0});
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) raw[y * ys + x] = std::byte(16 + 19 * (x + w * y) % 220);
    for (std::uint32_t p = 1; p < 3; ++p)
      for (std::uint32_t y = 0; y < ch; ++y)
        for (std::uint32_t x = 0; x < cw; ++x)
          raw[yv.off[p] + y * cs + x] = std::byte(40 + 29 * (x + cw * y + 7 * p) % 180);
    EXPECT_EQ((YuvFeatures(yv) & yuvAligned) != 0, pad == 0);
    return unyuvPic(engine, yv, raw);
  };
  EXPECT_EQ(laid(1), laid(0));
}

// An opaque YUV frame that is the canvas, pixel for pixel, is decoded onto
// it; the same frame with a crop wider than the picture (the same texels)
// goes through the picture and the place kernel. The colours agree within
// that road's 16-bit channels, in every form, and layers that are not the
// canvas itself still draw as that road draws them.
TEST(Unyuv, APictureThatIsTheCanvasDecodesOntoIt) {
  constexpr std::uint32_t W = 16, H = 6;
  constexpr std::uint64_t out = 4096;
  testing::SharedFile shm(16384);
  auto canvasOf = [&](const wireLayer& layer) {
    wire rq{.shm = shm.path(), .w = W, .h = H, .out = out, .layers = {layer}};
    errs::Status drawn = testEngine().frame(rq);
    EXPECT_TRUE(drawn) << (drawn ? "" : drawn.error().message());
    return shm.at<float>(out, std::size_t{W} * H * 3);
  };
  const struct {
    const char* name;
    std::function<void(wireLayer&)> set;
  } layers[] = {
      {"the canvas", [](wireLayer&) {}},
      {"half the rows", [](wireLayer& l) { l.rect[3] = H / 2; }},
      {"a pixel right", [](wireLayer& l) { l.xs[0].cx += 1; }},
      {"half opacity", [](wireLayer& l) { l.af = 0.5f; }},
      {"multiplied", [](wireLayer& l) { l.mode = 1; }},
  };
  for (const char* pix : {"yuv420p", "nv12", "p010le", "yuv422p10le", "yuv444p"}) {
    auto [form, known] = FormOf(pix, W, H, "bt709", false);
    ASSERT_TRUE(known) << pix;
    std::vector<std::uint8_t> raw(form.size);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = std::uint8_t((i * 73 + i / 7) % 251);
    shm.put(0, raw);
    for (const auto& c : layers) {
      SCOPED_TRACE(std::string(pix) + ", " + c.name);
      wireLayer layer{.pic = {.w = W, .h = H, .fmt = "yuv", .yuv = form},
                      .rect = {0, 0, W, H},
                      .crop = {0, 0, 1, 1},
                      .xs = {wireXf{.w = W, .h = H, .cx = W / 2.0, .cy = H / 2.0}},
                      .af = 1};
      c.set(layer);
      wireLayer wide = layer;
      wide.crop = {-1, -1, 2, 2};
      expectNear(canvasOf(layer), canvasOf(wide), 2e-5f);
    }
  }
}

TEST(Decode, EmptyPicturesDispatchNothing) {
  RenderEngine& engine = testEngine();
  std::vector<float> before = {1, 2, 3, 4};
  const GpuBuffer& pic = testing::filled(engine, Slot::pic, before);
  Recording rec = engine.Record();
  ASSERT_TRUE(UnpackPass(engine, rec, Unpack{.w = 0, .h = 5}, {}));
  ASSERT_TRUE(
      UnyuvPass(engine, rec, Yv{.w = 4, .h = 0, .bytes = 1, .depth = 8}, bytes({0, 0, 0, 0})));
  engine.Submit(rec);
  EXPECT_EQ(readBack<float>(engine, pic, 4), before);
}

}  // namespace
}  // namespace tulvo::gpu
