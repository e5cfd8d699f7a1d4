// Straight cuts into a 4:2:0 delivery: a source already in its form hands
// its own planes to the pipe; any other clip keeps the RGBA road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/render/pixels.h"
#include "internal/server/jobs/compose_frames.h"
#include "internal/server/jobs/render_fixture_test.h"
#include "internal/server/picture/comp.h"

namespace tulvo::jobs {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;
using testing::kH;
using testing::kW;

// 2 s of testsrc2 at the frame's size: "plain" in 8-bit 4:2:0, "full" in
// 4:4:4 and "deep" in 10-bit 4:2:0.
struct Media {
  testdir::TempDir dir{"straight-planes-media"};
  std::map<std::string, std::string> files;
  Frames plainFrames;  // the planes FFmpeg decodes from "plain"
  // Checks here are EXPECTs because ASSERT macros return from the function, which a constructor
  // doesn't allow.
  Media() {
    for (const auto& [id, codec, pix] :
         {std::tuple{"plain", "libx264", "yuv420p"}, std::tuple{"full", "ffv1", "yuv444p"},
          std::tuple{"deep", "ffv1", "yuv420p10le"}}) {
      const std::string file = dir / (std::string(id) + ".mkv");
      auto ran = osproc::CombinedOutput(
          {}, osproc::ProbeTime, "ffmpeg",
          {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
           fmt::format("testsrc2=s={}x{}:r=25:d=2", kW, kH), "-c:v", codec, "-pix_fmt", pix, file});
      EXPECT_TRUE(ran.status) << ran.output;
      files[id] = file;
    }
    // The reference is decoded from the file rather than taken from testsrc2, because libx264 is
    // lossy here and the file's pixels differ from the pattern's.
    auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                              {"-v", "error", "-nostdin", "-i", files["plain"], "-f", "rawvideo",
                               "-pix_fmt", "yuv420p", "-"});
    EXPECT_TRUE(ran.status);
    // A 4:2:0 frame is a full plane of luma and two chroma planes of a quarter each: 4 x 4 pixels
    // take 16 + 4 + 4 = 24 bytes. An incomplete frame at the end is dropped, so the first test
    // checks that there are 50.
    const size_t n = size_t(kW) * kH * 3 / 2;
    for (size_t at = 0; at + n <= ran.output.size(); at += n)
      plainFrames.emplace_back(ran.output.begin() + long(at), ran.output.begin() + long(at + n));
  }
};

const Media& media() {
  // Made on first use and shared by the tests, so the three files are encoded once per run.
  static const Media m;
  return m;
}

class StraightPlanes : public testing::RenderProject {
 protected:
  void SetUp() override {
    engine::Project p;
    p.id = "p1";
    p.name = "Planes";
    p.fps = 25;
    p.w = kW;
    p.h = kH;
    // Each source has the timeline's size and rate, so no scaling or retiming stands in the way of
    // its own planes; 50 frames at 25 fps are the file's 2 s.
    for (const auto& [id, file] : media().files) {
      engine::Source s;
      s.id = id;
      s.name = id;
      s.frames = 50;
      s.fps = 25;
      s.w = kW;
      s.h = kH;
      s.original = file;
      s.media = {{"plate", "video", "", 0, file}};
      p.sources.push_back(std::move(s));
    }
    engine::Timeline t;
    t.fps = 25;
    t.w = kW;
    t.h = kH;
    t.tracks = {{.id = "v1", .kind = "video"}};
    start(std::move(p), std::move(t));
  }

  // Starts from a copy of the fixture's timeline, so tracks, size and rate stay and only the clips
  // are replaced.
  std::shared_ptr<const engine::Timeline> timeline(std::vector<engine::Clip> clips) {
    engine::Timeline t = *tl;
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    return eng->NewTimelineFrom("Cuts", std::move(t));
  }

  // Shared by composed() and drawn(), so a difference between their frames comes from the road
  // taken and not from the options.
  picture::CompOpts opts() const {
    return {
        .W = kW, .H = kH, .FPS = 25, .Full = true, .Dir = dir.path, .CPU = true, .Stream = true};
  }

  Frames composed(std::shared_ptr<const engine::Timeline> t, int64_t end, int n) {
    Frames got;
    errs::Status st = composeFrames({}, server::Server{&host, &proj}, eng, std::move(t), yuv, 0,
                                    end, n, opts(), [&](int64_t, std::span<const uint8_t> bytes) {
                                      // A span owns nothing, so the bytes are copied out. The
                                      // frame number is ignored and frames are kept as they
                                      // arrive, so comparing them by index also checks that
                                      // several workers deliver in order.
                                      got.emplace_back(bytes.begin(), bytes.end());
                                      return errs::Status{};
                                    });
    EXPECT_TRUE(st) << st.error().message();
    return got;
  }

  // The compositor's own drawing of each frame, packed as the pipe takes
  // it, or as rgb24.
  Frames drawn(std::shared_ptr<const engine::Timeline> t, int64_t end, bool rgb = false) {
    auto comp = picture::NewComp(server::Server{&host, &proj}, eng, std::move(t), opts());
    Frames out;
    for (int64_t f = 0; f < end; ++f) {
      auto canvas = comp->Frame({}, f);
      EXPECT_TRUE(canvas) << canvas.error().message();
      if (!canvas) return out;
      // The buffer gets its full size before the call, because both writers fill existing memory:
      // 3 bytes a pixel for rgb24, otherwise what the plan says a packed frame takes.
      out.emplace_back(rgb ? size_t(kW) * kH * 3 : yuv.FrameBytes(kW, kH));
      if (rgb)
        render::RGB24(*canvas, out.back());
      else
        yuv.WriteFrame(*canvas, nullptr, kW, kH, out.back());
    }
    return out;
  }

  const Plan yuv = planOf(*PresetFor("h264"), nullptr)->packedYUV();
};

TEST_F(StraightPlanes, AStraightCutHandsTheSourcesOwnPlanesAlikeForAnyNumberOfWorkers) {
  ASSERT_EQ(yuv.Pipe, "yuv420p");
  ASSERT_EQ(media().plainFrames.size(), 50u);
  // The clips read source frames 20 to 39, 0 to 19 and 30 to 49, so one cut jumps back, the other
  // forward, and the last clip ends on the source's final frame.
  const std::vector<engine::Clip> clips = {
      {.id = "a", .track = "v1", .src = "plain", .at = 0, .in = 20, .len = 20},
      {.id = "b", .track = "v1", .src = "plain", .at = 20, .in = 0, .len = 20},
      {.id = "c", .track = "v1", .src = "plain", .at = 40, .in = 30, .len = 20}};
  auto t = timeline(clips);
  const Frames one = composed(t, 60, 1), three = composed(t, 60, 3);
  ASSERT_EQ(one.size(), 60u);
  EXPECT_EQ(three, one);
  for (int64_t f = 0; f < 60; ++f) {
    // Each clip is 20 frames long, so f / 20 picks it. Frame 45 belongs to c and must equal source
    // frame 30 + 45 - 40 = 35.
    const engine::Clip& c = clips[size_t(f / 20)];
    ASSERT_EQ(one[size_t(f)], media().plainFrames[size_t(c.in + f - c.at)]) << "frame " << f;
  }
  // Read back as the compositor reads a source, the frames are the
  // pictures it draws.
  const std::string planes = dir / "planes.yuv";
  {
    // The inner block closes the file, and so flushes it, before FFmpeg reads it.
    std::ofstream out(planes, std::ios::binary);
    for (const auto& frame : one)
      out.write(reinterpret_cast<const char*>(frame.data()), long(frame.size()));
  }
  auto shown = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                              {"-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                               "-s", fmt::format("{}x{}", kW, kH), "-i", planes, "-vf",
                               "scale=flags=bicubic:in_color_matrix=bt709:out_range=pc", "-f",
                               "rawvideo", "-pix_fmt", "rgb24", "-"});
  ASSERT_TRUE(shown.status) << shown.status.error().message();
  const Frames want = drawn(t, 60, true);
  ASSERT_EQ(want.size(), 60u);
  ASSERT_EQ(shown.output.size(), 60 * want[0].size());
  for (size_t f = 0; f < 60; ++f) {
    int worst = 0;
    // The cast to uint8_t matters where char is signed: a byte of 200 would otherwise read as -56.
    // One level of difference is allowed for rounding between the two conversions.
    for (size_t i = 0; i < want[f].size(); ++i)
      worst = std::max(
          worst, std::abs(int(uint8_t(shown.output[f * want[f].size() + i])) - int(want[f][i])));
    ASSERT_LE(worst, 1) << "frame " << f;
  }
  // Drawn and packed again, they would lose some of the source's colour.
  EXPECT_NE(drawn(t, 1)[0], one[0]);
}

TEST_F(StraightPlanes, AnyOtherClipKeepsTheRGBARoad) {
  engine::Clip a{.id = "a", .track = "v1", .src = "plain", .at = 0, .in = 0, .len = 24};
  engine::Clip b{.id = "b", .track = "v1", .src = "plain", .at = 24, .in = 24, .len = 24};
  struct Case {
    const char* name;
    std::vector<engine::Clip> clips;
  };
  // Each variant differs from a or b in one property, so a case that fails points at that
  // property. The dissolve is set on b, the clip after the cut, although it is a's frames that are
  // compared.
  engine::Clip dissolving = b, graded = a, full = a, deep = a;
  dissolving.dissolve = 6;
  graded.grade = engine::Grade{.exposure = 0.5};
  full.src = "full";
  deep.src = "deep";
  const std::vector<Case> cases = {{"a dissolve at its end", {a, dissolving}},
                                   {"a grade", {graded, b}},
                                   {"a 4:4:4 source", {full, b}},
                                   {"a 10-bit source", {deep, b}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = timeline(c.clips);
    // The road's frames, straight or drawn, are the drawing's bytes.
    const Frames got = composed(t, 24, 3), want = drawn(t, 24);
    ASSERT_EQ(got.size(), 24u);
    for (size_t f = 0; f < got.size(); ++f) ASSERT_EQ(got[f], want[f]) << "frame " << f;
  }
}

}  // namespace
}  // namespace tulvo::jobs
