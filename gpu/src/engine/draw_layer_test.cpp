/*
 * Draws small layers through the engine's frame call and compares the floats read back, covering
 * refused input, picture forms, clamping and degenerate placements. Pictures, masks and tables go
 * into a shared file at fixed offsets, and the frame writes its result into the same file, so the
 * offsets must not collide. The last two tests skip drawing and call the grade and node input
 * builders directly, checking their blocks and buffers; they first need a frame to map the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"
#include "gpu/src/engine/grade_inputs.h"
#include "gpu/src/engine/render_engine.h"

namespace tulvo::gpu {
namespace {

using testing::floatLayer;
using testing::pixels;
using testing::SharedFile;
using testing::testEngine;

// Where a frame writes its result. Inputs must stay clear of it: the largest result here, 8 × 4
// pixels of 4 floats, takes bytes 4096 to 4607.
constexpr std::uint64_t out = 4096;
// The bounds messages expected below spell this size out, so changing it means changing them too.
constexpr std::size_t fileSize = 8192;

// Success becomes the empty string, so comparing with "" prints the engine's own message when a
// frame fails.
std::string failure(const errs::Status& s) { return s ? "" : s.error().message(); }

// One layer on a W × H frame with cover; the colour and coverage read back.
std::vector<float> drawOne(SharedFile& shm, const wireLayer& layer, std::uint32_t W,
                           std::uint32_t H, std::string* failed = nullptr) {
  // With cover on, the result is W × H × 3 interleaved colour floats and then W × H coverage
  // floats: on a 2 × 2 frame the coverage of (x, y) is at 12 + 2y + x. Cover also keeps a YUV
  // layer off the shortcut that decodes straight onto the canvas, so these tests go through the
  // place kernel.
  wire rq{.shm = shm.path(), .w = W, .h = H, .cover = true, .out = out, .layers = {layer}};
  std::string message = failure(testEngine().frame(rq));
  // A caller that passes failed checks the message itself; after a failure the floats returned are
  // just what the file holds at out.
  if (failed)
    *failed = message;
  else
    EXPECT_EQ(message, "");
  return shm.at<float>(out, W * H * 4);
}

TEST(DrawLayer, RefusesWhatItCannotDraw) {
  SharedFile shm(fileSize);
  shm.put(0, pixels(4, {1, 1, 1, 1}));
  using Change = void (*)(wireLayer&);
  // Each change spoils one thing in a valid 2 × 2 float layer of 64 bytes. The offsets sit at the
  // edges of the range check: 8129 + 64 = 8193 is one byte too many, and 2^64 − 1 + 64 wraps to
  // 63, which a plain sum would take for an offset inside the file. A 65536 × 65536 picture needs
  // 2^36 bytes, and a curve 3 × 1025 floats, or 12300 bytes.
  struct Case {
    const char* message;
    Change change;
  } cases[] = {
      {"no picture form png", [](wireLayer& l) { l.pic.fmt = "png"; }},
      {"a yuv picture with no form", [](wireLayer& l) { l.pic.fmt = "yuv"; }},
      {"a yuv picture of 18446744073709551615 bytes is more than this GPU holds in one buffer",
       [](wireLayer& l) {
         l.pic.fmt = "yuv";
         // The size is compared with the largest buffer before the region is looked up, so this
         // message wins over the one about the shared memory.
         l.pic.yuv = Form{.size = ~std::uint64_t{0}};
       }},
      {"7 bytes at 8186 are past the shared memory's 8192",
       [](wireLayer& l) {
         l.pic.fmt = "yuv";
         l.pic.off = 8186;
         // 8186 + 7 = 8193, one byte past the end. The form has no usable strides either, but the
         // region is checked before the form.
         l.pic.yuv = Form{.size = 7};
       }},
      {"64 bytes at 8129 are past the shared memory's 8192",
       [](wireLayer& l) { l.pic.off = 8129; }},
      {"64 bytes at 18446744073709551615 are past the shared memory's 8192",
       [](wireLayer& l) { l.pic.off = ~std::uint64_t{0}; }},
      {"8 bytes at 8188 are past the shared memory's 8192",
       [](wireLayer& l) {
         l.pic.fmt = "rgba16";
         l.pic.w = 1;
         l.pic.h = 1;
         l.pic.off = 8188;
       }},
      {"a 65536×65536 picture is more than this GPU holds in one buffer",
       [](wireLayer& l) { l.pic.w = l.pic.h = 65536; }},
      {"an under picture of 1×2 on a 2×2 frame",
       [](wireLayer& l) {
         l.pic.fmt = "under";
         // Only the width changes; the height stays 2, hence 1×2 in the message.
         l.pic.w = 1;
       }},
      {"12300 bytes at 0 are past the shared memory's 8192",
       [](wireLayer& l) { l.grade = wireGrade{.curve = 0}; }},
      {"a LUT needs at least 2 points a side, not 1",
       [](wireLayer& l) { l.grade = wireGrade{.lut = Lut{.off = 0, .n = 1}}; }},
      {"a LUT of 4294967295 points a side is more than this GPU holds in one buffer",
       [](wireLayer& l) { l.grade = wireGrade{.lut = Lut{.off = 0, .n = 4294967295u}}; }},
      {"16 bytes at 8177 are past the shared memory's 8192", [](wireLayer& l) { l.mask = 8177; }},
      {"a key's softness must be more than 0, not 0",
       [](wireLayer& l) { l.nodes = {wireNode{.key = Qualifier{.hue_width = 0.1f}}}; }},
      {"16 bytes at 8180 are past the shared memory's 8192",
       [](wireLayer& l) {
         // The first node's plane can be read, so the failure must come from the second: 8180 + 16
         // = 8196.
         l.nodes = {wireNode{.plane = 0}, wireNode{.plane = 8180}};
       }},
      {"no effect Blur on the GPU",
       [](wireLayer& l) {
         // The known effect comes first, so the layer fails after a pass was recorded; draw_layer
         // then returns without submitting the recording.
         l.fx = {FX{.kind = "invert", .v = 1}, FX{.kind = "Blur"}};
       }},
  };
  for (const Case& c : cases) {
    // A fresh layer for each case keeps the changes from piling up. The engine is shared, so each
    // case also shows that the failures before it left it usable.
    wireLayer layer = floatLayer(0, 2, 2);
    c.change(layer);
    std::string failed;
    drawOne(shm, layer, 2, 2, &failed);
    EXPECT_EQ(failed, c.message);
  }
  // Regions that end exactly at the file's end are read.
  shm.put(fileSize - 64, pixels(4, {0, 1, 0, 1}));
  wireLayer last = floatLayer(fileSize - 64, 2, 2);
  last.mask = fileSize - 16;
  // These four floats share the bytes of the picture's last pixel, which turns white; the check
  // below reads only the first pixel's green.
  shm.put(fileSize - 16, std::vector<float>(4, 1.0f));
  EXPECT_EQ(drawOne(shm, last, 2, 2)[1], 1.0f);
}

TEST(DrawLayer, DecodesEachPictureForm) {
  SharedFile shm(fileSize);
  // White, opaque, 2 × 1, in each form the backend sends.
  shm.put(0, std::vector<std::uint8_t>(8, 255));
  shm.put(64, std::vector<std::uint16_t>(8, 65535));
  // Two luma samples at 255, then two U and two V samples at the neutral 128: full-range white in
  // 4:4:4, one byte a sample.
  shm.put(128, std::vector<std::uint8_t>{255, 255, 128, 128, 128, 128});
  shm.put(192, pixels(2, {1, 1, 1, 1}));
  auto [form, known] = FormOf("yuv444p", 2, 1, "bt709", true);
  ASSERT_TRUE(known);
  ASSERT_EQ(form.size, 6u);
  struct Case {
    const char* fmt;
    std::uint64_t off;
  } cases[] = {{"rgba8", 0}, {"rgba16", 64}, {"yuv", 128}, {"f32", 192}};
  for (const Case& c : cases) {
    wireLayer layer = floatLayer(c.off, 2, 1);
    layer.pic.fmt = c.fmt;
    if (std::string(c.fmt) == "yuv") layer.pic.yuv = form;
    std::vector<float> got = drawOne(shm, layer, 2, 1);
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], 1.0f, 1e-3f) << c.fmt << " " << i;
  }
  // An under picture is the frame so far: grey under it, at half opacity, stays grey.
  shm.put(256, pixels(2, {0.5f, 0.5f, 0.5f, 1}));
  // The offset is not read for an under picture: its pixels come from the canvas, so this layer
  // must follow the grey one. Mixing gives 0.5 × 0.5 + 0.5 × (1 − 0.5) = 0.5.
  wireLayer under = floatLayer(0, 2, 1);
  under.pic.fmt = "under";
  under.af = 0.5f;
  wire rq{.shm = shm.path(),
          .w = 2,
          .h = 1,
          .cover = true,
          .out = out,
          .layers = {floatLayer(256, 2, 1), under}};
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
  EXPECT_EQ(shm.at<float>(out, 8), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1}));
}

// An 8-bit straight picture draws as its premultiplied float picture does,
// read in place (an aligned offset) or copied in (one the device can't bind),
// texel for texel, between pixels and graded.
TEST(DrawLayer, AnEightBitPictureDrawsAsItsFloatPicture) {
  constexpr std::uint32_t w = 5, h = 3;
  SharedFile shm(fileSize);
  std::vector<std::uint8_t> bytes;
  std::vector<float> floats;
  for (std::uint32_t i = 0; i < w * h; ++i) {
    // Pixel 4 has alpha 0 but colour (68, 203, 119). Its float twin is all zeros, so the colour
    // must not bleed into its neighbours when the turned layer samples between pixels.
    const std::uint8_t px[4] = {std::uint8_t(17 * i), std::uint8_t(255 - 13 * i),
                                std::uint8_t(91 + 7 * i), std::uint8_t(i == 4 ? 0 : 255 - 16 * i)};
    bytes.insert(bytes.end(), px, px + 4);
    const float a = px[3] / 255.0f;
    for (int c = 0; c < 3; ++c) floats.push_back(px[c] / 255.0f * a);
    floats.push_back(a);
  }
  shm.put(0, floats);
  shm.put(1024, bytes);
  shm.put(2052, bytes);
  const wireLayer flat = floatLayer(0, w, h);
  wireLayer turned = flat;
  turned.xs = {wireXf{.w = 4.3, .h = 2.6, .cx = 2.4, .cy = 1.7, .rot = 23}};
  wireLayer graded = turned;
  graded.grade = wireGrade{.m = {1.2, 0, 0.1, 0.05, 0, 0.8, 0, 0, 0.1, 0, 0.9, 0}, .mix = 1};
  for (const wireLayer& base : {flat, turned, graded}) {
    const std::vector<float> want = drawOne(shm, base, w, h);
    for (std::uint64_t off : {1024, 2052}) {
      wireLayer layer = base;
      layer.pic.fmt = "rgba8";
      layer.pic.off = off;
      testing::expectNear(drawOne(shm, layer, w, h), want, 1e-6f);
    }
  }
}

// A YUV picture of whole texels draws the same read in place (an aligned
// offset) as copied in (one the device can't bind), placed and turned.
TEST(DrawLayer, AYUVPictureDrawsTheSameInPlaceAndCopied) {
  constexpr std::uint32_t w = 8, h = 4;
  auto [form, known] = FormOf("yuv420p", w, h, "bt709", false);
  ASSERT_TRUE(known);
  // yuvPicture tries to bind in place only for whole 16-byte texels. Here 32 + 8 + 8 = 48 bytes
  // make three; with any remainder both draws would be copies and the comparison would prove
  // nothing.
  ASSERT_EQ(form.size % 16, 0u);
  std::vector<std::uint8_t> planes(form.size);
  for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = std::uint8_t(16 + (41 * i) % 220);
  SharedFile shm(fileSize);
  shm.put(1024, planes);
  shm.put(2052, planes);
  wireLayer flat = floatLayer(1024, w, h);
  flat.pic.fmt = "yuv";
  flat.pic.yuv = form;
  wireLayer turned = flat;
  turned.xs = {wireXf{.w = 4.3, .h = 2.6, .cx = 2.4, .cy = 1.7, .rot = 23}};
  for (const wireLayer& inPlace : {flat, turned}) {
    wireLayer copied = inPlace;
    copied.pic.off = 2052;
    const std::vector<float> want = drawOne(shm, inPlace, w, h);
    // Two blank frames would also compare equal, so the reference must show something.
    EXPECT_GT(*std::max_element(want.begin(), want.end()), 0.1f);
    EXPECT_EQ(drawOne(shm, copied, w, h), want);
  }
}

// The rectangle's pixels past the frame's right edge would land on the next row.
TEST(DrawLayer, ClampsTheRectangleToTheFrame) {
  SharedFile shm(fileSize);
  shm.put(0, pixels(4, {1, 1, 1, 1}));
  wireLayer layer = floatLayer(0, 2, 2);
  layer.rect = {0, 0, 100, 100};
  // Column 2 lies off the frame; unclamped, its index 0 × 2 + 2 would be that of pixel (0, 1).
  layer.xs = {wireXf{.w = 2, .h = 1, .cx = 2, .cy = 0.5}};  // the top row from x = 1 to 3
  std::vector<float> got = drawOne(shm, layer, 2, 2);
  EXPECT_GT(got[1 * 3], 0.0f);                           // (1, 0) is drawn
  EXPECT_EQ(got[12 + 2], 0.0f) << "coverage of (0, 1)";  // (0, 1) is not
  EXPECT_EQ(got[12 + 3], 0.0f) << "coverage of (1, 1)";
}

// A placement of no size or with values no float holds counts in the
// average but adds nothing, like one that lands off the frame.
TEST(DrawLayer, APlacementOfNoSizeAddsNothing) {
  SharedFile shm(fileSize);
  shm.put(0, pixels(1, {1, 1, 1, 1}));
  const wireXf whole{.w = 1, .h = 1, .cx = 0.5, .cy = 0.5};
  wireXf away = whole;
  away.cx = 100;
  wireLayer layer = floatLayer(0, 1, 1);
  // One placement covers the pixel and the other misses it, so the average is (1 + 0) / 2 = 0.5.
  // On a 1 × 1 frame index 3 is the coverage.
  layer.xs = {whole, away};
  const std::vector<float> half = drawOne(shm, layer, 1, 1);
  ASSERT_FLOAT_EQ(half[3], 0.5f);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<wireXf> bad(6, whole);
  bad[0].w = 0;
  bad[1].h = -1;
  bad[2].cx = 1e300;  // infinite as a 32-bit float
  bad[3].rot = inf;
  bad[4].inv = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1e300};
  bad[5].cy = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < bad.size(); ++i) {
    // Dropping the bad placement from the count would give 1 instead of 0.5, and a NaN that
    // reached the result would fail the comparison, as NaN equals nothing.
    layer.xs = {whole, bad[i]};
    EXPECT_EQ(drawOne(shm, layer, 1, 1), half) << i;
  }
}

// The request's file mapped, for calling the grade inputs directly.
void mapped(SharedFile& shm, std::uint32_t W, std::uint32_t H) {
  wire rq{.shm = shm.path(), .w = W, .h = H, .out = 0};
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
}

TEST(GradeInputs, TheLutMixOnlyWithALut) {
  SharedFile shm(fileSize);
  mapped(shm, 2, 1);
  RenderEngine& engine = testEngine();
  wire rq{.shm = shm.path(), .w = 2, .h = 1};
  wireLayer layer = floatLayer(0, 2, 1);
  layer.grade = wireGrade{.m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, .mix = 0.3f};
  Recording rec = engine.Record();
  Place pl;
  ASSERT_TRUE(GradeInputs(engine, rec, rq, layer, pl));
  EXPECT_EQ(pl.lutmix, 1.0f);
  EXPECT_EQ(pl.graded, 1u);
  // The matrix is passed in rows of four, so m1 is the second row.
  EXPECT_EQ(pl.m1, (Vec4{5, 6, 7, 8}));
  // The same block is filled again: the mix of 0.3 counts only now that there is a LUT to mix.
  layer.grade->lut = Lut{.off = 0, .n = 2};
  ASSERT_TRUE(GradeInputs(engine, rec, rq, layer, pl));
  EXPECT_EQ(pl.lutmix, 0.3f);
  EXPECT_EQ(pl.lutn, 2u);
  engine.Submit(rec);
  engine.Finish();
}

TEST(NodeInputs, PacksTablesAndPlanesInNodeOrder) {
  SharedFile shm(65536);
  const std::uint32_t W = 3, H = 2;
  mapped(shm, W, H);
  RenderEngine& engine = testEngine();
  wire rq{.shm = shm.path(), .w = W, .h = H};
  // A curve is 3 × 1025 floats, a LUT of side 2 has 2³ points of 3 floats, and each plane has one
  // float for each of the 3 × 2 pixels.
  std::vector<float> curve(3 * 1025), lut(8 * 3), planeA(6, 0.25f), planeB(6, 0.75f);
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = float(i);
  for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = 0.5f + float(i);
  shm.put(0, curve);
  shm.put(20000, lut);
  shm.put(30000, planeA);
  shm.put(40000, planeB);
  std::vector<wireNode> nodes = {
      wireNode{.plane = 30000, .mix = 1},
      wireNode{.key = Qualifier{.hue_width = 0.2f, .luma_hi = 0.9f, .soft = 0.1f},
               .invert = true,
               .mode = 1,
               .mix = 0.5f},
      wireNode{.grade = wireGrade{.wheels = Wheels{},
                                  .curve = 0,
                                  .lut = Lut{.off = 20000, .n = 2},
                                  .mix = 0.4f}},
      wireNode{.plane = 40000},
  };
  Recording rec = engine.Record();
  auto got = NodeInputs(engine, rec, rq, nodes);
  ASSERT_TRUE(got) << got.error().message();
  const std::vector<Node>& b = got->blocks;
  ASSERT_EQ(b.size(), 4u);
  // Plane positions count from 1, as 0 stands for no plane: the second plane starts after six
  // floats, at 1 + 6 = 7. Nodes without a plane take no room in between.
  EXPECT_EQ(b[0].plane, 1u);
  EXPECT_EQ(b[3].plane, 1u + W * H);
  // Only the hue and luma limits are narrowed, so only those two tests are flagged.
  EXPECT_EQ(b[1].flags, nodeKeyed | nodeInvert | nodeHueTest | nodeLumaTest);
  EXPECT_EQ(b[1].key1, (Vec4{0, 0.9f, 0.1f, 0.5f}));
  EXPECT_EQ(b[2].flags, nodeGraded | nodeWheels);
  EXPECT_EQ(b[2].curve, 1u);
  // Curves and LUTs share one buffer and also count from 1, so the LUT's 3076 means float 3075,
  // right after the curve.
  EXPECT_EQ(b[2].lut, 1u + 3 * 1025);
  EXPECT_EQ(b[2].lutn, 2u);
  EXPECT_EQ(b[2].lutmix, 0.4f);
  EXPECT_EQ(b[0].lutmix, 1.0f);
  engine.Submit(rec);
  std::vector<float> tables = curve;
  tables.insert(tables.end(), lut.begin(), lut.end());
  EXPECT_EQ(testing::readBack<float>(engine, *got->tables, tables.size()), tables);
  std::vector<float> planes = planeA;
  planes.insert(planes.end(), planeB.begin(), planeB.end());
  EXPECT_EQ(testing::readBack<float>(engine, *got->planes, planes.size()), planes);

  // Without curves or LUTs the tables are 16 zero bytes.
  Recording plain = engine.Record();
  // The buffer must exist even with nothing to hold, since a binding of no bytes would end the
  // program.
  auto none = NodeInputs(engine, plain, rq, {wireNode{.mix = 1}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->blocks[0].plane, 0u);
  engine.Submit(plain);
  EXPECT_EQ(testing::readBack<float>(engine, *none->tables, 4), std::vector<float>(4, 0.0f));
}

}  // namespace
}  // namespace tulvo::gpu
