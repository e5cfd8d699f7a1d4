// The stills of motion.frames: which frames are looked at, and how a drawn
// frame is scaled and laid over its background.
#include "internal/server/oprun/motion_stills.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "internal/server/motiondraw/port.h"
#include "internal/server/oprun/motion_fixture_test.h"

namespace tulvo::oprun {
namespace {

using motiondraw::RGBA8;
using nlohmann::json;
using testing::MotionOps;

// A picture of one straight colour, so that an expected value can be worked out from a single
// pixel.
RGBA8 filled(int w, int h, std::array<uint8_t, 4> px) {
  RGBA8 pic{.W = w, .H = h, .P = {}};
  for (int i = 0; i < w * h; i++) pic.P.insert(pic.P.end(), px.begin(), px.end());
  return pic;
}

// Points into the picture's own bytes, so the picture must outlive the pointer.
const uint8_t* at(const RGBA8& pic, int x, int y) {
  return &pic.P[(std::size_t(y) * pic.W + x) * 4];
}

// The spread rounds to the nearest frame: 100 frames in 5 step by 24.75, so 49.5 becomes 50 and
// 74.25 becomes 74. Given numbers are cut toward zero, which keeps -0.5 as frame 0 while -5 is
// dropped. A lone 250 yields nothing, but an empty array, or a 4 that is not in an array, falls
// back to the spread.
TEST(MotionAt, TakesTheGivenFramesElseSpreadsThemOverTheClip) {
  struct Case {
    json args;
    int64_t frames;
    int n;
    std::vector<int64_t> want;
  } cases[] = {
      {json::object(), 100, 6, {0, 20, 40, 59, 79, 99}},
      {json::object(), 100, 5, {0, 25, 50, 74, 99}},
      {{{"at", {-5, 3, 250}}}, 100, 6, {3}},
      {{{"at", {250}}}, 100, 6, {}},
      {{{"at", {7.9, "x", 7, -0.5}}}, 100, 6, {7, 7, 0}},
      {{{"at", json::array()}}, 10, 6, {0, 2, 4, 5, 7, 9}},
      {{{"at", 4}}, 1, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Names the arguments of the case that failed.
    SCOPED_TRACE(c.args.dump());
    server::OpCall call;
    call.Args = c.args.get<registry::Args>();
    EXPECT_EQ(motionAt(call, c.frames, c.n), c.want);
  }
}

TEST(MotionStill, IsScaledOverItsBackgroundAtLeastSixteenASide) {
  // Fully clear, so what shows is the bare background.
  const RGBA8 clear = filled(1920, 1080, {0, 0, 0, 0});
  const RGBA8 small = motionStill(clear, 0.1, "checker");
  EXPECT_EQ(small.W, 192);
  EXPECT_EQ(small.H, 108);
  EXPECT_EQ(at(small, 0, 0)[0], 102);
  // Pixels 15 and 16 lie on either side of a square's edge, which pins the squares at 16 pixels
  // and the darker grey at the top left.
  EXPECT_EQ(at(small, 15, 15)[0], 102);
  EXPECT_EQ(at(small, 16, 0)[0], 153);
  EXPECT_EQ(at(small, 0, 16)[0], 153);
  EXPECT_EQ(at(small, 16, 16)[0], 102);
  EXPECT_EQ(at(small, 0, 0)[3], 255);

  // A scale of 0.1 would give 10 by 10, below the least side.
  const RGBA8 tiny = motionStill(filled(100, 100, {0, 0, 0, 0}), 0.1, "white");
  EXPECT_EQ(tiny.W, 16);
  EXPECT_EQ(tiny.H, 16);
  EXPECT_EQ(at(tiny, 0, 0)[0], 255);

  // Half-covering red over black and white.
  const RGBA8 red = filled(64, 64, {255, 0, 0, 128});
  // Premultiplied by alpha 128, the red becomes 128 and adds nothing to green. Over white the
  // background adds its remaining 127 to each channel, which brings red back to 255 and leaves
  // green at 127.
  const RGBA8 overBlack = motionStill(red, 0.5, "black");
  const uint8_t* onBlack = at(overBlack, 3, 3);
  EXPECT_NEAR(onBlack[0], 128, 1);
  EXPECT_EQ(onBlack[1], 0);
  const RGBA8 overWhite = motionStill(red, 0.5, "white");
  EXPECT_EQ(at(overWhite, 3, 3)[0], 255);
  EXPECT_NEAR(at(overWhite, 3, 3)[1], 127, 1);
}

TEST(ScaleNearestBox, AveragesTheBoxAsPremultipliedSamples) {
  // Columns alternate opaque white and clear red: the clear ones add
  // nothing but lower the alpha.
  RGBA8 src{.W = 4, .H = 2, .P = {}};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) {
      const std::array<uint8_t, 4> px =
          x % 2 ? std::array<uint8_t, 4>{255, 0, 0, 0} : std::array<uint8_t, 4>{255, 255, 255, 255};
      src.P.insert(src.P.end(), px.begin(), px.end());
    }
  // Each target pixel covers a box of 2 by 2, two samples opaque white and two clear.
  RGBA8 dst{.W = 2, .H = 1, .P = std::vector<uint8_t>(8)};
  scaleNearestBox(dst, src);
  for (int x = 0; x < 2; x++) {
    SCOPED_TRACE(x);
    // Two samples of 65535 over four make 32767, whose high byte is 127. Red equals green, which
    // shows that the hidden red of the clear pixels was not counted.
    EXPECT_EQ(at(dst, x, 0)[0], 127);
    EXPECT_EQ(at(dst, x, 0)[1], 127);
    EXPECT_EQ(at(dst, x, 0)[3], 127);
  }
  // A wide box is read at every third column only: 0, 3 and 6 of 9.
  RGBA8 wide{.W = 9, .H = 1, .P = {}};
  for (int x = 0; x < 9; x++) {
    const uint8_t v = x % 3 == 0 ? 255 : 0;
    wide.P.insert(wide.P.end(), {v, v, v, 255});
  }
  RGBA8 one{.W = 1, .H = 1, .P = std::vector<uint8_t>(4)};
  scaleNearestBox(one, wide);
  // Reading all nine columns would average to 85 instead.
  EXPECT_EQ(one.P[0], 255);
}

// The JPEG's pixels, as RGB triples held in an RGBA picture.
RGBA8 decodeJPEG(const std::string& bytes) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on a decoding error, so a broken image stops the run
  // instead of failing one check.
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  // The decoder reads straight from bytes, which therefore has to stay alive until decoding is
  // finished.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Set between the two calls around it: reading the header puts a default here, and starting the
  // decompression fixes the choice.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  // The output size is settled once decompression has started.
  RGBA8 pic{.W = int(info.output_width), .H = int(info.output_height), .P = {}};
  pic.P.resize(std::size_t(pic.W) * pic.H * 4);
  // jpeg_read_scanlines advances output_scanline, which both picks the row and ends the loop.
  while (info.output_scanline < info.output_height) {
    unsigned char* row = &pic.P[std::size_t(info.output_scanline) * pic.W * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pic;
}

::testing::AssertionResult looks(const RGBA8& pic, int x, int y, int r, int g, int b) {
  const uint8_t* px = at(pic, x, y);
  // JPEG is lossy, so each channel may be off by up to 12.
  if (std::abs(px[0] - r) <= 12 && std::abs(px[1] - g) <= 12 && std::abs(px[2] - b) <= 12)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is (" << int(px[0]) << ", "
                                       << int(px[1]) << ", " << int(px[2]) << ")";
}

TEST_F(MotionOps, FramesAreStillsOfTheClipOverItsBackground) {
  const std::string clip = motionClipOf("box", testing::kBoxPage, 10);
  std::vector<std::string> progress;
  // At 0.1 a 1920 by 1080 drawing comes out as 192 by 108.
  server::OpCall call{.Srv = p->View, .Tl = tl, .Args = {{"clip", clip}, {"scale", 0.1}}};
  call.Ctx.Progress = [&](double done, double total, const std::string& text) {
    progress.push_back(fmt::format("{}/{} {}", done, total, text));
  };
  auto out = runMotionFrames(call);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result,
            json({{"clip", clip}, {"at", {0, 2, 4, 5, 7, 9}}, {"size", {1920, 1080}}}));
  EXPECT_EQ(out->Note, "Frames [0 2 4 5 7 9] from the clip's start, in order");
  // The opening report carries the text; those after each image have an empty one, hence the
  // trailing space below.
  EXPECT_EQ(progress.front(), "0/6 Drawing box");
  EXPECT_EQ(progress.back(), "6/6 ");
  ASSERT_EQ(out->Images.size(), 6u);
  const RGBA8 still = decodeJPEG(out->Images[0]);
  ASSERT_EQ(still.W, 192);
  ASSERT_EQ(still.H, 108);
  // The points fall in the first dark square, in the light one beside it, and on the red box, at
  // about 1500, 800 in the full drawing.
  EXPECT_TRUE(looks(still, 4, 4, 102, 102, 102));
  EXPECT_TRUE(looks(still, 20, 4, 153, 153, 153));
  EXPECT_TRUE(looks(still, 150, 80, 255, 0, 0));

  // The same frame twice must give two images. No scale is passed, so the default of 0.5 makes
  // them 960 wide.
  auto black = run(runMotionFrames, {{"clip", clip}, {"at", {9, 9}}, {"over", "black"}});
  ASSERT_TRUE(black) << black.error().message();
  EXPECT_EQ(black->Result["at"], json({9, 9}));
  ASSERT_EQ(black->Images.size(), 2u);
  const RGBA8 half = decodeJPEG(black->Images[1]);
  EXPECT_EQ(half.W, 960);
  EXPECT_TRUE(looks(half, 100, 100, 0, 0, 0));
  EXPECT_TRUE(looks(half, 800, 400, 255, 0, 0));

  // With both numbers outside the clip the call fails and names the valid range; it does not fall
  // back to the spread.
  auto none = run(runMotionFrames, {{"clip", clip}, {"at", {250, -1}}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "at is frames from the clip's start, 0 to 9");
}

TEST_F(MotionOps, FramesOverTheCutComposeTheTimelineThere) {
  h.Near.Motions = motiondraw::Port();
  const std::string clip = motionClipOf("box", testing::kBoxPage, 10);
  // Frame 3 counts from the clip's start, and the operation adds the clip's position on the
  // timeline.
  auto out = run(runMotionFrames, {{"clip", clip}, {"at", {3}}, {"over", "cut"}, {"scale", 0.25}});
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->Images.size(), 1u);
  const RGBA8 cut = decodeJPEG(out->Images[0]);
  EXPECT_EQ(cut.W, 480);
  EXPECT_TRUE(looks(cut, cut.W - 20, cut.H - 20, 255, 0, 0));
  // The cut has no checkerboard: where the motion is clear, the timeline's own black shows.
  EXPECT_TRUE(looks(cut, 20, 20, 0, 0, 0)) << "nothing under the clear part";
}

}  // namespace
}  // namespace tulvo::oprun
