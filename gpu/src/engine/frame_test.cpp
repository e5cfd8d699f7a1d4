/*
 * Sends whole frame requests to the software adapter and checks the bytes they leave in small
 * shared files. A test puts float pictures into its file, draws, and compares the result at its
 * offset: three colour floats for each pixel, then, with cover, one coverage float for each. Bytes
 * still at 0xAB are ones nothing has written. The frame's size picks the path: unpacked pixel
 * counts that divide by four can be drawn in the file itself, others are copied back. The engine
 * is shared by the whole program, so counters are compared with earlier readings and a changed
 * limit is put back.
 */
#include <gtest/gtest.h>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"
#include "gpu/src/engine/render_engine.h"

namespace tulvo::gpu {
namespace {

using testing::floatLayer;
using testing::pixels;
using testing::SharedFile;
using testing::testEngine;

constexpr std::uint64_t out = 4096;

// Empty on success, so comparing with "" prints the engine's message when a frame fails
// unexpectedly.
std::string failure(const errs::Status& s) { return s ? "" : s.error().message(); }

// Bytes [from, to) of the file hold only b.
void expectAll(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to,
               std::uint8_t b) {
  // Keeps the loop inside the vector. A failed ASSERT leaves only this helper, and the calling
  // test runs on.
  ASSERT_LE(to, bytes.size());
  for (std::size_t i = from; i < to; ++i) ASSERT_EQ(bytes[i], b) << "at " << i;
}

TEST(Frame, NoLayersGiveBlackOrZerosWithCover) {
  // Six pixels are no whole number of quads, so this result is copied back: 6 × 12 = 72 bytes, or
  // 6 × 16 = 96 with cover.
  SharedFile shm(8192);
  for (bool cover : {false, true}) {
    wire rq{.shm = shm.path(), .w = 3, .h = 2, .cover = cover, .out = out};
    ASSERT_EQ(failure(testEngine().frame(rq)), "");
    std::size_t length = 6 * (cover ? 16 : 12);
    std::vector<std::uint8_t> bytes = shm.bytes();
    expectAll(bytes, out, out + length, 0);
    // The first byte behind the result: a copy longer than the frame would change it.
    EXPECT_EQ(bytes[out + length], 0xAB) << cover;
  }
}

TEST(Frame, PacksOnlyTheFrameBytesAndRefusesUnknownForms) {
  SharedFile shm(8192);
  shm.put(0, pixels(5, {1, 1, 1, 1}));
  wire rq{.shm = shm.path(),
          .w = 5,
          .h = 1,
          .out = out,
          .pack = "rgb24",
          .layers = {floatLayer(0, 5, 1)}};
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
  std::vector<std::uint8_t> bytes = shm.bytes();
  // Five pixels of three bytes make 15, no multiple of 8: a copy rounded up to 16 would overwrite
  // the byte at out + 15.
  expectAll(bytes, out, out + 15, 255);
  EXPECT_EQ(bytes[out + 15], 0xAB);

  // A fresh file, since the first already holds a drawn result and could not show that the refusal
  // writes nothing.
  SharedFile other(8192);
  other.put(0, pixels(5, {1, 1, 1, 1}));
  rq.shm = other.path();
  rq.pack = "RGB24";
  // The form's name is looked up only when the result is read back, so the frame is counted and
  // its layer drawn before the refusal.
  const std::uint64_t before = testEngine().Frames();
  EXPECT_EQ(failure(testEngine().frame(rq)), "no packed form RGB24");
  EXPECT_EQ(testEngine().Frames(), before + 1);  // drawn, then refused
  expectAll(other.bytes(), out, 8192, 0xAB);
}

TEST(Frame, TheResultMustEndWithinTheFile) {
  // The file ends exactly where the 2 × 2 result does, 48 bytes after out, so this request just
  // fits.
  SharedFile shm(out + 4 * 12);
  wire rq{.shm = shm.path(), .w = 2, .h = 2, .out = out};
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
  expectAll(shm.bytes(), out, out + 48, 0);
  // Marks the result's place again, so that the last check shows the refused requests wrote
  // nothing there.
  shm.put(out, std::vector<std::uint8_t>(48, 0xAB));
  // The first offset ends one byte past the file. The second is 2^64 - 9, where adding 48 wraps
  // round to 39: a plain sum compared with the file's length would accept it.
  for (std::uint64_t at : {out + 1, ~std::uint64_t{0} - 8}) {
    rq.out = at;
    EXPECT_EQ(failure(testEngine().frame(rq)), "the frame is past the shared memory") << at;
  }
  expectAll(shm.bytes(), out, out + 48, 0xAB);
}

TEST(Frame, RefusesFramesPastOneBufferOrWithoutPixelsBeforeCounting) {
  RenderEngine& engine = testEngine();
  const std::uint64_t limit = engine.MaxBuffer();
  // Room for 64 pixels at 16 bytes each: 8 × 8 fits exactly, and 13 × 5 = 65 is one too many. The
  // checks below have to stay EXPECT, as an ASSERT would return before the limit is restored.
  engine.LimitBuffer(64 * 16);
  SharedFile shm(8192);
  wire rq{.shm = shm.path(), .w = 8, .h = 8, .out = out};
  std::uint64_t frames = engine.Frames();
  EXPECT_EQ(failure(engine.frame(rq)), "");
  EXPECT_EQ(engine.Frames(), frames + 1);
  struct Case {
    std::uint32_t w, h;
    const char* message;
  } cases[] = {{13, 5, "a 13×5 frame is more than this GPU holds in one buffer"},
               {65536, 65536, "a 65536×65536 frame is more than this GPU holds in one buffer"},
               {0, 4, "a 0×4 frame has no pixels"},
               {4, 0, "a 4×0 frame has no pixels"}};
  for (const Case& c : cases) {
    rq.w = c.w;
    rq.h = c.h;
    EXPECT_EQ(failure(engine.frame(rq)), c.message);
    // The size is refused before the counter moves, so it still stands where the one good frame
    // left it.
    EXPECT_EQ(engine.Frames(), frames + 1) << c.message;
  }
  // Later tests in the same program draw with this engine and need its full limit.
  engine.LimitBuffer(limit);
}

TEST(Frame, MapsTheFileAgainOnlyWhenItsLengthChanges) {
  RenderEngine& engine = testEngine();
  SharedFile shm(8192);
  wire rq{.shm = shm.path(), .w = 2, .h = 1, .out = out};
  ASSERT_EQ(failure(engine.frame(rq)), "");
  // Read after the first frame, because that one may have had to map this file and earlier tests
  // have mapped theirs.
  const std::uint64_t mapped = engine.Shared().Mappings();
  ASSERT_EQ(failure(engine.frame(rq)), "");
  EXPECT_EQ(engine.Shared().Mappings(), mapped);

  // The path stays the same and only the length changes. The new result lies wholly past the old
  // 8192 bytes, so a kept mapping could not hold it.
  shm.resize(16384);
  rq.out = 12288;  // past the old length
  ASSERT_EQ(failure(engine.frame(rq)), "");
  EXPECT_EQ(engine.Shared().Mappings(), mapped + 1);
  expectAll(shm.bytes(), 12288, 12288 + 24, 0);

  // A file that cannot be opened fails the request without giving up the mapping held, which the
  // next frame uses again.
  rq.shm = shm.path() + ".missing";
  EXPECT_EQ(failure(engine.frame(rq)), rq.shm + ": No such file or directory");
  rq.shm = shm.path();
  ASSERT_EQ(failure(engine.frame(rq)), "");
  EXPECT_EQ(engine.Shared().Mappings(), mapped + 1);  // the old mapping stayed
}

TEST(Frame, AFailingLayerEndsTheRequestAndTheNextStartsClean) {
  SharedFile shm(8192);
  shm.put(0, pixels(2, {1, 1, 1, 1}));
  // Premultiplied grey at half coverage: over black it gives 0.25, over a white canvas left behind
  // it would give 0.25 + 0.5 × 1 = 0.75.
  shm.put(32, pixels(2, {0.25f, 0.25f, 0.25f, 0.5f}));
  wireLayer bad = floatLayer(0, 2, 1);
  bad.pic.fmt = "png";
  wire rq{.shm = shm.path(),
          .w = 2,
          .h = 1,
          .out = out,
          .layers = {floatLayer(0, 2, 1), floatLayer(0, 2, 1), bad}};
  EXPECT_EQ(failure(testEngine().frame(rq)), "no picture form png");
  // Two layers were drawn before the bad one, but only on a canvas outside the file, and the
  // failure returns before the read-back.
  expectAll(shm.bytes(), out, 8192, 0xAB);

  // Half-covering grey on black: nothing of the white canvas before is left.
  rq.layers = {floatLayer(32, 2, 1)};
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
  EXPECT_EQ(shm.at<float>(out, 6), (std::vector<float>(6, 0.25f)));
}

// A frame of whole quads of pixels, its result at a place a binding can
// start, is drawn in the shared file itself: nothing of it may run when a
// later layer fails.
TEST(Frame, AFailingLayerLeavesAFrameDrawnInPlaceUntouched) {
  SharedFile shm(8192);
  shm.put(0, pixels(8, {1, 1, 1, 1}));
  wireLayer bad = floatLayer(0, 4, 2);
  bad.pic.fmt = "png";
  for (bool cover : {false, true}) {
    wire rq{.shm = shm.path(),
            .w = 4,
            .h = 2,
            .cover = cover,
            .out = out,
            .layers = {floatLayer(0, 4, 2), floatLayer(0, 4, 2), bad}};
    // Work for a frame drawn in place is held until the layers are recorded, and a failure drops
    // it, the two good layers included.
    EXPECT_EQ(failure(testEngine().frame(rq)), "no picture form png");
    expectAll(shm.bytes(), out, 8192, 0xAB);
    // The same request without its bad layer has to draw, so the dropped work leaves nothing
    // behind that blocks the next frame.
    rq.layers.pop_back();
    ASSERT_EQ(failure(testEngine().frame(rq)), "");
    EXPECT_EQ(shm.at<float>(out, 24), std::vector<float>(24, 1)) << cover;
    // The good frame has written its result here, and the next round needs the marks back.
    shm.put(out, std::vector<std::uint8_t>(8192 - out, 0xAB));
  }
}

// A result asked for where a picture of the frame lies is not drawn there
// while the picture is still read.
TEST(Frame, AResultOverItsOwnPictureIsDrawnAsElsewhere) {
  const std::vector<float> picture = {0.5f, 0.25f, 0,    0.5f, 0,    0,    1,    1,    1,    1, 1,
                                      1,    0,     0.5f, 0,    0.5f, 0.2f, 0.2f, 0.2f, 0.2f, 0, 0,
                                      0,    0,     1,    0,    0,    1,    0,    1,    0,    1};
  std::vector<std::vector<float>> results;
  // The first round keeps the picture clear of the result and gives the reference. In the second,
  // the picture's 128 bytes begin where the result's 96 do.
  for (std::uint64_t at : {std::uint64_t{0}, out}) {
    SharedFile shm(8192);
    shm.put(at, picture);
    wireLayer layer = floatLayer(at, 4, 2);
    wireLayer again = layer;
    // The second layer needs the picture after the first is laid, so a canvas drawn over the
    // picture would change what it reads.
    again.mode = 2;
    wire rq{.shm = shm.path(), .w = 4, .h = 2, .out = out, .layers = {layer, again}};
    ASSERT_EQ(failure(testEngine().frame(rq)), "");
    results.push_back(shm.at<float>(out, 24));
  }
  EXPECT_EQ(results[1], results[0]);
}

TEST(Frame, ATrackMatteWithoutASourceHidesTheLayerUnlessInverted) {
  SharedFile shm(8192);
  shm.put(0, pixels(4, {1, 1, 1, 1}));
  for (bool inv : {false, true}) {
    wireLayer layer = floatLayer(0, 2, 2);
    // With no source the matte comes from a cleared layer buffer: 0 everywhere hides the layer,
    // and inverted it is 1 and shows it whole.
    layer.matte = wireMatte{.inv = inv, .alpha = 1};
    wire rq{.shm = shm.path(), .w = 2, .h = 2, .cover = true, .out = out, .layers = {layer}};
    ASSERT_EQ(failure(testEngine().frame(rq)), "");
    // Four white pixels have 12 colour floats and 4 coverage floats, equal in either case, so one
    // value serves for all 16.
    std::vector<float> want(16, inv ? 1.0f : 0.0f);
    EXPECT_EQ(shm.at<float>(out, 16), want) << inv;
  }
}

TEST(Frame, ATrackMatteShowsTheLayerThroughItsSource) {
  SharedFile shm(8192);
  // A 2 × 1 source: opaque on the left, clear on the right.
  shm.put(0, std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0});
  shm.put(32, pixels(2, {1, 0, 0, 1}));
  wireLayer red = floatLayer(32, 2, 1);
  red.matte = wireMatte{.layer = floatLayer(0, 2, 1), .alpha = 1};
  wire rq{.shm = shm.path(), .w = 2, .h = 1, .cover = true, .out = out, .layers = {red}};
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
  // Two colour triples, then two coverages: the left pixel is red and covered, the right one black
  // and uncovered.
  EXPECT_EQ(shm.at<float>(out, 8), (std::vector<float>{1, 0, 0, 0, 0, 0, 1, 0}));
}

// A matte source smaller than the layer it mattes, after a layer that filled
// the frame: outside the source's rectangle the matte is clear, not what the
// layer before left in the layer buffer.
TEST(Frame, AMatteSourceIsClearOutsideItsRectangle) {
  constexpr std::uint32_t W = 4, H = 2;
  SharedFile shm(8192);
  shm.put(0, pixels(W * H, {0, 0, 1, 1}));
  shm.put(256, pixels(W * H, {1, 0, 0, 1}));
  shm.put(512, pixels(1, {1, 1, 1, 1}));
  // The source covers the single pixel at x = 1, y = 0, with its centre at 1.5, 0.5.
  wireLayer source{.pic = {.off = 512, .w = 1, .h = 1, .fmt = "f32"},
                   .rect = {1, 0, 2, 1},
                   .crop = {0, 0, 1, 1},
                   .xs = {wireXf{.w = 1, .h = 1, .cx = 1.5, .cy = 0.5}},
                   .af = 1};
  wireLayer red = floatLayer(256, W, H);
  red.matte = wireMatte{.layer = source, .alpha = 1};
  wire rq{.shm = shm.path(), .w = W, .h = H, .out = out, .layers = {floatLayer(0, W, H), red}};
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
  std::vector<float> want;
  // Index 1 is that pixel, the one place where red shows; the blue layer stays everywhere else.
  for (std::uint32_t i = 0; i < W * H; ++i)
    want.insert(want.end(), i == 1 ? std::initializer_list<float>{1, 0, 0}
                                   : std::initializer_list<float>{0, 0, 1});
  EXPECT_EQ(shm.at<float>(out, W * H * 3), want);
}

// A layer changes the canvas inside its rectangle only, wherever that starts
// within the kernels' 16 × 16 groups, nothing of the layer before it (at half
// opacity) is laid twice, and its picture is read from the file in place or
// through a copy (at a place no binding can start) alike.
TEST(Frame, ALayerDrawsInsideItsRectangleFromAnyPlaceInTheFile) {
  // The rectangle runs from x = 17 to 35 and y = 3 to 18, so it crosses group edges at 32 and 16
  // and starts on none.
  constexpr std::uint32_t W = 40, H = 20, x0 = 17, y0 = 3, x1 = 35, y1 = 18;
  constexpr std::uint64_t result = 32768;
  // Blue's picture takes 40 × 20 × 16 = 12800 bytes, so red's can start right behind it; the
  // second place is 4 bytes further on.
  for (std::uint64_t at : {std::uint64_t{12800}, std::uint64_t{12804}}) {
    SCOPED_TRACE(at);
    SharedFile shm(result + W * H * 12);
    shm.put(0, pixels(W * H, {0, 0, 1, 1}));
    shm.put(at, pixels((x1 - x0) * (y1 - y0), {1, 0, 0, 1}));
    wireLayer red{.pic = {.off = at, .w = x1 - x0, .h = y1 - y0, .fmt = "f32"},
                  .rect = {x0, y0, x1, y1},
                  .crop = {0, 0, 1, 1},
                  .xs = {wireXf{.w = x1 - x0, .h = y1 - y0, .cx = 26, .cy = 10.5}},
                  .af = 1};
    wireLayer blue = floatLayer(0, W, H);
    blue.af = 0.5;
    wire rq{.shm = shm.path(), .w = W, .h = H, .out = result, .layers = {blue, red}};
    ASSERT_EQ(failure(testEngine().frame(rq)), "");
    std::vector<float> want;
    for (std::uint32_t y = 0; y < H; ++y) {
      for (std::uint32_t x = 0; x < W; ++x) {
        bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        // Outside, blue at half opacity over black gives 0.5; laid twice it would give 0.5 + 0.5 ×
        // 0.5 = 0.75. Inside, opaque red hides it.
        want.insert(want.end(), {inside ? 1.0f : 0.0f, 0, inside ? 0.0f : 0.5f});
      }
    }
    testing::expectNear(shm.at<float>(result, W * H * 3), want);
  }
}

TEST(Frame, AWarmUpDrawsButWritesNothing) {
  SharedFile shm(8192);
  shm.put(0, pixels(4, {1, 1, 1, 1}));
  wireLayer layer = floatLayer(0, 2, 2);
  wireLayer source = floatLayer(0, 2, 2);
  source.pic.fmt = "png";  // a matte source is not drawn in a warm-up
  layer.matte = wireMatte{.layer = source, .alpha = 1};
  wire rq{.shm = shm.path(), .w = 2, .h = 2, .out = out, .layers = {layer}, .warm = true};
  const std::uint64_t frames = testEngine().Frames();
  ASSERT_EQ(failure(testEngine().frame(rq)), "");
  EXPECT_EQ(testEngine().Frames(), frames + 1);
  // The picture fills the first 4 × 16 = 64 bytes, and the rest of the file has to be untouched.
  expectAll(shm.bytes(), 64, 8192, 0xAB);
  // The layer's own picture is still read in a warm-up, so a bad form there fails although the
  // same form in the matte source did not.
  rq.layers[0].pic.fmt = "png";
  EXPECT_EQ(failure(testEngine().frame(rq)), "no picture form png");
}

}  // namespace
}  // namespace tulvo::gpu
