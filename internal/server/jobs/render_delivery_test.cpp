/*
 * Renders a 1080p timeline through the job queue and holds the file against what was asked: its
 * streams, loudness, quality record and pictures. The fixture makes its media with FFmpeg and
 * hands project and timeline to the base fixture's start. The pictures are reached two ways from
 * one timeline: drawn asks the compositor directly, decoded reads the rendered file, and both end
 * as yuv420p bytes cut up by frameBytes. The two lists are paired by position, so the frame
 * numbers have to ascend.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "internal/deliver/r128.h"
#include "internal/osproc/run.h"
#include "internal/server/jobs/plan.h"
#include "internal/server/jobs/render_fixture_test.h"
#include "internal/server/picture/comp.h"

namespace tulvo::jobs {
namespace {

// Both must be even: yuv420p keeps one colour sample for a 2 × 2 block, and frameBytes counts on W
// * H * 3 / 2 bytes a frame.
constexpr int W = 1920, H = 1080;

// Two imported-looking 1080p25 clips with a tone each; a timeline of four
// cuts alternating between them, a 12-frame dissolve at frame 25, a grade
// on the third cut and the sound on A1 turned down by the track.
class Delivery : public testing::RenderProject {
 protected:
  // Replaces the base SetUp without calling it, so the small shared clip plays no part here; start
  // opens the project at the end.
  void SetUp() override {
    engine::Project p;
    p.id = "p1";
    p.name = "Delivery";
    p.fps = 25;
    p.w = W;
    p.h = H;
    for (const auto& [id, tone] : {std::pair{"a", 440}, std::pair{"b", 620}}) {
      const std::string file = media / (std::string(id) + ".mkv");
      auto ran = osproc::CombinedOutput(
          {}, osproc::ProbeTime, "ffmpeg",
          {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
           fmt::format("testsrc2=s={}x{}:r=25:d=4", W, H), "-f", "lavfi", "-i",
           fmt::format("sine=frequency={}:sample_rate=48000:duration=4", tone), "-ac", "2",
           "-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a",
           "pcm_s16le", file});
      // A fatal failure here skips the test body, while TearDown still runs, with eng and q null.
      ASSERT_TRUE(ran.status) << ran.output;
      engine::Source s;
      s.id = id;
      s.name = id;
      // 4 s at 25 fps, as generated above.
      s.frames = 100;
      s.fps = 25;
      s.w = W;
      s.h = H;
      s.audio = file;
      s.media = {{"plate", "video", "", 0, file}};
      p.sources.push_back(std::move(s));
    }
    engine::Timeline t;
    t.fps = 25;
    t.w = W;
    t.h = H;
    t.tracks = {{.id = "v1", .kind = "video"}, {.id = "a1", .kind = "audio", .gain = -3}};
    std::vector<engine::Clip> clips;
    // Each turn pushes a picture clip and then its sound, so cut i sits at index 2 * i: clips[2]
    // below is v1 at frame 25, and clips[4] is v2 at frame 50.
    for (int i = 0; i < 4; ++i) {
      const std::string src = i % 2 ? "b" : "a";
      clips.push_back({.id = fmt::format("v{}", i),
                       .track = "v1",
                       .src = src,
                       .at = 25 * i,
                       .in = 25 * i,
                       .len = 25});
      clips.push_back({.id = fmt::format("s{}", i),
                       .track = "a1",
                       .src = src,
                       .at = 25 * i,
                       .in = 25 * i,
                       .len = 25});
    }
    clips[2].dissolve = 12;
    clips[4].grade = engine::Grade{.exposure = 0.5, .saturation = -0.4};
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    start(std::move(p), std::move(t));
  }

  // The compositor's own frames, turned into the file's yuv420p by the
  // scaler the render uses, so only the encoder's loss is left to measure.
  std::vector<std::vector<uint8_t>> drawn(const std::vector<int64_t>& frames) {
    picture::CompOpts o;
    o.W = W;
    o.H = H;
    o.FPS = 25;
    o.Full = true;
    o.Dir = dir.path;
    auto comp = picture::NewComp(server::Server{&host, &proj}, eng, tl, o);
    const Plan plan = *planOf(*PresetFor("h264"), nullptr);
    std::string rgb;
    for (int64_t f : frames) {
      // A frame that can't be drawn gives an empty list, which the test's size check then catches.
      auto canvas = comp->Frame({}, f);
      EXPECT_TRUE(canvas) << canvas.error().message();
      if (!canvas) return {};
      // Three bytes a pixel, to match the rgb24 FFmpeg is told to read back.
      std::vector<uint8_t> out(size_t(W) * H * 3);
      plan.WriteFrame(*canvas, nullptr, W, H, out);
      rgb.append(out.begin(), out.end());
    }
    const std::string raw = media / "drawn.rgb";
    std::ofstream(raw, std::ios::binary) << rgb;
    return frameBytes(osproc::Output(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
         fmt::format("{}x{}", W, H), "-i", raw, "-vf",
         "scale=out_color_matrix=bt709:in_range=pc:out_range=tv,format=yuv420p", "-f",
         "rawvideo", "-"}));
  }

  // The file's frames of those numbers as they are stored.
  static std::vector<std::vector<uint8_t>> decoded(const std::string& file,
                                                   const std::vector<int64_t>& frames) {
    // Frames 18 and 19 give eq(n\,18)+eq(n\,19), a sum above zero just for the frames wanted; the
    // backslash keeps the comma from ending the filter. Passthrough stops FFmpeg from repeating
    // frames to fill the gaps select leaves. The frames come out in file order, whatever the order
    // of the list.
    std::string pick;
    for (int64_t f : frames) pick += fmt::format("{}eq(n\\,{})", pick.empty() ? "" : "+", f);
    return frameBytes(osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                                     {"-v", "error", "-nostdin", "-i", file, "-vf",
                                      "select='" + pick + "'", "-vsync", "passthrough", "-f",
                                      "rawvideo", "-pix_fmt", "yuv420p", "-"}));
  }

  // A remainder shorter than a frame is dropped, so cut-off output shows up as too few frames.
  static std::vector<std::vector<uint8_t>> frameBytes(const osproc::Ran& ran) {
    EXPECT_TRUE(ran.status) << ran.status.error().message();
    std::vector<std::vector<uint8_t>> out;
    // 3,110,400 bytes at 1920 × 1080: a full luma plane and two colour planes of a quarter each.
    const size_t n = size_t(W) * H * 3 / 2;
    for (size_t at = 0; at + n <= ran.output.size(); at += n)
      out.emplace_back(ran.output.begin() + long(at), ran.output.begin() + long(at + n));
    return out;
  }

  // Decibels over the three planes alike; a must not be empty, nor b shorter than a. A mean square
  // error of 6.5025 gives 10 * log10(65025 / 6.5025) = 40, the floor the test sets.
  static double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::pow(double(a[i]) - double(b[i]), 2);
    const double mse = sum / double(a.size());
    // Equal pictures leave no error to divide by, so they get a fixed high value.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  }

  testdir::TempDir media{"delivery-media"};
};

TEST_F(Delivery, H264AtTheAskedLoudnessWithTheCompositorsFrames) {
  // The job carries no path, so the render makes up the name matched below from the timeline's
  // name, the local time and the preset's id.
  const Job job = run(ask(0, 100, "h264", {{"loudness", -16}}));
  ASSERT_EQ(job.status, "done") << job.error;
  EXPECT_TRUE(RE2::FullMatch(job.file,
                             R"(Cut · \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d · h264\.mp4)"))
      << job.file;

  const auto probe = testing::Probe(job.path);
  ASSERT_EQ(probe["streams"].size(), 2u);
  const auto& v = probe["streams"][0];
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["pix_fmt"], "yuv420p");
  EXPECT_EQ(v["color_primaries"], "bt709");
  EXPECT_EQ(v["color_transfer"], "bt709");
  EXPECT_EQ(v["color_space"], "bt709");
  EXPECT_EQ(v["width"], W);
  EXPECT_EQ(v["height"], H);
  EXPECT_EQ(v["r_frame_rate"], "25/1");
  EXPECT_EQ(v["nb_read_frames"], "100");
  // The slack is one frame at 25 fps.
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 4, 0.04);
  const auto& s = probe["streams"][1];
  EXPECT_EQ(s["codec_name"], "aac");
  EXPECT_EQ(s["sample_rate"], "48000");
  EXPECT_EQ(s["channels"], 2);

  // The finished file is metered separately, so job.qc is compared with a second reading and not
  // just with the request. FFmpeg prints the summary among its messages, hence the combined
  // output.
  auto meter = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg",
                                      {"-nostdin", "-hide_banner", "-i", job.path, "-af",
                                       "ebur128=peak=true", "-f", "null", "-"});
  ASSERT_TRUE(meter.status) << meter.output;
  const deliver::R128 m = deliver::R128Summary(meter.output);
  ASSERT_TRUE(m.ok);
  EXPECT_NEAR(m.I, -16, 1);
  // The render aims lower than this for lossy audio, at -1 less one decibel, which leaves the
  // encoder room to overshoot.
  EXPECT_LT(m.peak, -1);
  ASSERT_TRUE(job.qc.is_object());
  EXPECT_NEAR(job.qc["lufs"].get<double>(), m.I, 0.2);
  EXPECT_NEAR(job.qc["true_peak"].get<double>(), m.peak, 0.2);

  // Both sides of the cut at 25 and inside its dissolve, both sides of the
  // graded cut at 50, and the last frame.
  const std::vector<int64_t> frames = {18, 19, 24, 25, 30, 31, 49, 50, 99};
  const auto want = drawn(frames);
  const auto got = decoded(job.path, frames);
  // Fatal checks, because the loop indexes both lists by the positions in frames.
  ASSERT_EQ(want.size(), frames.size());
  ASSERT_EQ(got.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_GE(psnr(got[i], want[i]), 40) << "frame " << frames[i];
  // The dissolve changes the picture from frame to frame.
  EXPECT_LT(psnr(want[2], want[3]), 40);
}

}  // namespace
}  // namespace tulvo::jobs
