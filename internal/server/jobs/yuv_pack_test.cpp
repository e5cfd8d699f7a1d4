/*
 * Checks the packed YUV frames from three sides: the plan that asks for them, the bytes themselves
 * and which picture gets packed. One test compares plans before and after packedYUV(), the next
 * holds the packer against FFmpeg's conversion of the same rgb24 frame within set tolerances, and
 * the rest pin exact bytes, odd sizes and refused buffers. planFor turns JSON settings into the
 * plan a test starts from, while canvasOf and ffmpegYUV make the input and the reference. The
 * comparison needs an ffmpeg program that can be started by name.
 */
#include "internal/server/jobs/yuv_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/render/pixels.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/jobs/plan.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

// The checks here are non-fatal: settings that can't be planned mark the test failed, yet it goes
// on with a default Plan, so later mismatches may only follow from the first message.
Plan planFor(const std::string& json) {
  deliver::Deliver d;
  EXPECT_TRUE(jsonform::fromJSON(json, d)) << json;
  auto p = planOf(*PresetFor("h264"), &d);
  EXPECT_TRUE(p) << p.error().message();
  return p ? *p : Plan{};
}

TEST(PackedYUV, OnlyAnRGB24PipeIntoYUV420pIsPackedByTheBackend) {
  // setparams only labels the frames with their colour properties and converts no pixel.
  const std::string tags =
      "setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv";
  struct Case {
    std::string settings, pipe, graph;
  };
  const std::vector<Case> cases = {
      {R"({"encoder":"software"})", "yuv420p", ";[0:v]format=yuv420p," + tags + "[v]"},
      {R"({"encoder":"software","fps":25})", "yuv420p",
       ";[0:v]format=yuv420p," + tags + ",fps=25[v]"},
      {R"({"encoder":"software","view":"display_p3"})", "yuv420p",
       ";[0:v]format=yuv420p,setparams=color_primaries=smpte432:color_trc=iec61966-2-1:"
       "colorspace=bt709:range=tv[v]"},
      {R"({"codec":"vp9"})", "yuv420p", ";[0:v]format=yuv420p," + tags + "[v]"},
      // Plans whose encoder takes another layout keep FFmpeg's conversion.
      {R"({"encoder":"software","pix":"yuv444p"})", "rgb24", ""},
      {R"({"codec":"vp9","alpha":true})", "rgba64le", ""},
      {R"({"codec":"ffv1"})", "rgb48le", ""},
      {R"({"hdr":"pq"})", "rgb48le", ""},
      {R"({"sequence":"jpg"})", "rgb24", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const Plan was = planFor(c.settings);
    const Plan p = was.packedYUV();
    EXPECT_EQ(p.Pipe, c.pipe);
    // An empty graph in a case means that packedYUV() must leave the plan's own graph as it was.
    EXPECT_EQ(p.graph, c.graph.empty() ? was.graph : c.graph);
    EXPECT_EQ(p.preset.video, was.preset.video);
    EXPECT_EQ(p.tags, was.tags);
    if (c.pipe == "yuv420p") {
      EXPECT_EQ(p.gpuPack(), "rgb24");
      EXPECT_EQ(p.FrameBytes(1920, 1080), 1920u * 1080 * 3 / 2);
      // Odd sides round each chroma plane up to 17 × 9, so the frame is 561 + 2 · 153 = 867 bytes,
      // where w · h · 3 / 2 would give 841.
      EXPECT_EQ(p.FrameBytes(33, 17), 33u * 17 + 2 * 17 * 9);
    }
  }
}

// Pictures of w × h as float canvases.
using Picture = std::function<std::array<float, 3>(int x, int y)>;

// Values go row by row with a pixel's three channels together, the order in which the packer
// indexes them: pixel (1, 2) of a 64-wide picture starts at (2 · 64 + 1) · 3 = 387.
std::vector<float> canvasOf(int w, int h, const Picture& pic) {
  std::vector<float> c;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (float v : pic(x, y)) c.push_back(v);
  return c;
}

// FFmpeg's conversion of the rgb24 frame, as the encoder's graph made it.
std::vector<uint8_t> ffmpegYUV(const std::vector<uint8_t>& rgb, int w, int h) {
  testdir::TempDir dir("tulvo-yuv-pack");
  const std::string raw = dir / "frame.rgb";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before ffmpeg opens it.
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  const osproc::Ran ran =
      osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                     {"-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                      fmt::format("{}x{}", w, h), "-i", raw, "-vf",
                      "scale=out_color_matrix=bt709:in_range=pc:out_range=tv,format=yuv420p", "-f",
                      "rawvideo", "-"});
  EXPECT_TRUE(ran.status) << ran.status.error().message();
  return {ran.output.begin(), ran.output.end()};
}

TEST(PackedYUV, MatchesFFmpegsConversionOfTheRGB24Frame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string name;
    int w, h;
    Picture pic;
    int lumaMax, chromaMax;  // the largest difference allowed, in code values
    double chromaMean;       // and the mean difference of chroma
  };
  const std::vector<Case> cases = {
      {"ramps", 64, 36,
       [](int x, int y) {
         return std::array<float, 3>{x / 63.0f, y / 35.0f, 1 - x / 63.0f};
       },
       1, 1, 0.5},
      {"greys and out of range", 48, 8,
       [nan](int x, int) {
         // The packer makes these the bytes 0, 255, 128, 255, 0 and 0: 0.5 · 255 + 0.5 is 128, 1.5
         // is capped, and the negative value and NaN end at 0.
         const float v[] = {0, 1, 0.5f, 1.5f, -0.2f, nan};
         const float g = v[(x / 8) % 6];
         return std::array<float, 3>{g, g, g};
       },
       1, 1, 0.5},
      // Colour bars, edges on odd columns and, inverted from row 7, on an
      // odd row: FFmpeg's vertical chroma filter spreads (and rings over) an
      // edge that the 2 × 2 mean keeps to its own sample.
      {"bars", 36, 20,
       [](int x, int y) {
         // Integer division numbers the bars 0 to 6, the first edge at x = 6 (42 / 36 = 1). The
         // XOR flips all three channel bits, so bar 1, red, becomes 6, cyan.
         const int bar = (x * 7) / 36 ^ (y >= 7 ? 7 : 0);
         return std::array<float, 3>{float(bar & 1), float((bar >> 1) & 1), float((bar >> 2) & 1)};
       },
       1, 14, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> canvas = canvasOf(c.w, c.h, c.pic);
    const Plan rgb = planFor(R"({"encoder":"software"})");
    std::vector<uint8_t> rgb24(size_t(c.w) * c.h * 3);
    rgb.WriteFrame(canvas, nullptr, c.w, c.h, rgb24);
    const std::vector<uint8_t> want = ffmpegYUV(rgb24, c.w, c.h);

    const Plan yuv = rgb.packedYUV();
    std::vector<uint8_t> got(yuv.FrameBytes(c.w, c.h));
    // Fatal, as the loop below indexes want by got's size; a failed ffmpeg run with too little
    // output stops here.
    ASSERT_EQ(got.size(), want.size());
    yuv.WriteFrame(canvas, nullptr, c.w, c.h, got);
    std::vector<uint8_t> fromBytes(got.size());
    RGB24ToYUV420(rgb24, c.w, c.h, fromBytes);
    EXPECT_EQ(fromBytes, got) << "the GPU helper's rgb24 packs alike";

    // The Y plane comes first, all chroma after it: 36 × 20 has 720 luma bytes, then 2 · 18 · 10 =
    // 360 of chroma, so a mean of 1.5 allows a sum of 540.
    const size_t luma = size_t(c.w) * c.h;
    int lumaMax = 0, chromaMax = 0;
    double chromaSum = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const int d = std::abs(int(got[i]) - int(want[i]));
      if (i < luma) {
        lumaMax = std::max(lumaMax, d);
      } else {
        chromaMax = std::max(chromaMax, d);
        chromaSum += d;
      }
    }
    EXPECT_LE(lumaMax, c.lumaMax);
    EXPECT_LE(chromaMax, c.chromaMax);
    EXPECT_LE(chromaSum / double(got.size() - luma), c.chromaMean);
  }
}

TEST(PackedYUV, BlackWhiteAndShortBuffers) {
  const int w = 3, h = 3;  // chroma of 2 × 2, the last row and column alone
  std::vector<float> canvas(w * h * 3, 1.0f);
  for (int k = 0; k < 3; ++k) canvas[k] = 0;  // the first pixel black
  std::vector<uint8_t> out(YUV420Bytes(w, h));
  ASSERT_EQ(out.size(), 9u + 8);
  CanvasToYUV420(canvas, w, h, out);
  EXPECT_EQ(out[0], 16);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(out[size_t(i)], 235) << i;
  // The first block mixes one black and three white pixels, yet its channel sums are equal (765
  // each), so the chroma factors cancel and leave the 128 offset.
  for (size_t i = 9; i < out.size(); ++i) EXPECT_EQ(out[i], 128) << i;
  std::vector<uint8_t> shorter(out.size() - 1);
  EXPECT_THROW(CanvasToYUV420(canvas, w, h, shorter), std::length_error);
  EXPECT_THROW(CanvasToYUV420(std::span(canvas).first(26), w, h, out), std::length_error);
}

TEST(PackedYUV, OpaqueRGBAPacksAsItsRGB24FrameDoes) {
  // Odd sizes leave a last row or column whose chroma block is its own.
  for (const auto& [w, h] : {std::pair{1, 1}, {3, 3}, {33, 17}, {64, 36}, {1281, 721}}) {
    SCOPED_TRACE(fmt::format("{}x{}", w, h));
    const size_t n = size_t(w) * size_t(h);
    // Seeded from the size alone, so a failure comes back with the same pixels on the next run.
    std::mt19937 random(uint32_t(w * 7919 + h));
    std::vector<uint8_t> rgba(n * 4), rgb(n * 3);
    for (size_t i = 0; i < n; ++i) {
      // Extremes and everything between, each channel on its own.
      for (int k = 0; k < 3; ++k) {
        const uint32_t r = random();
        // About one value in five is forced to an extreme: r = 10 gives 255, as bit 3 is set, and
        // r = 5 gives 0. The others take bits 8 to 15.
        rgba[i * 4 + size_t(k)] = uint8_t(r % 5 == 0 ? (r & 8 ? 255 : 0) : r >> 8);
      }
      rgba[i * 4 + 3] = 255;
    }
    ASSERT_TRUE(render::OpaqueRGB24(rgba, w, h, rgb));
    std::vector<uint8_t> want(YUV420Bytes(w, h)), got(want.size());
    RGB24ToYUV420(rgb, w, h, want);
    ASSERT_TRUE(OpaqueYUV420(rgba, w, h, got));
    EXPECT_EQ(got, want);

    // A pixel short of opaque anywhere, the last odd one too, is refused.
    for (size_t at : {size_t(0), n / 2, n - 1}) {
      // One pixel is changed at a time and then restored, so each refusal has a single cause. At 1
      // × 1 all three positions are the same pixel.
      rgba[at * 4 + 3] = 254;
      EXPECT_FALSE(OpaqueYUV420(rgba, w, h, got)) << at;
      rgba[at * 4 + 3] = 255;
    }
    EXPECT_FALSE(OpaqueYUV420(std::span(rgba).first(n * 4 - 1), w, h, got));
    EXPECT_FALSE(OpaqueYUV420(rgba, w, h, std::span(got).first(got.size() - 1)));
  }
}

struct PackedFrameOut : server::testing::HostFixture {};

TEST_F(PackedFrameOut, TheHelpersRGB24FrameIsPackedIntoYUV) {
  auto proj = open("proj", "p1", "Frames");
  ASSERT_TRUE(proj);
  auto t = std::make_shared<engine::Timeline>();
  t->fps = 25;
  auto comp = picture::NewComp(proj->View, proj->Eng.load(), t, {.W = 2, .H = 2});
  comp->Canvas.assign(12, 0.0f);  // the canvas is black
  comp->Packed.assign(12, 255);   // the helper's frame is white
  // Frame 9 must take the helper's picture and frame 10 the canvas; their opposite colours show
  // which one was packed.
  comp->PackedF = 9;
  const Plan p = planFor(R"({"encoder":"software"})").packedYUV();
  std::vector<uint8_t> out(p.FrameBytes(2, 2));
  p.frameOut(*comp, 9, comp->Canvas, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{235, 235, 235, 235, 128, 128}));
  p.frameOut(*comp, 10, comp->Canvas, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{16, 16, 16, 16, 128, 128}));
}

}  // namespace
}  // namespace tulvo::jobs
