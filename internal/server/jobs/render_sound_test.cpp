// The render job's sound with the effect slots as the project's services
// fill them: pans, gain keys and effects heard in the rendered file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/plughost/shared_file.h"
#include "internal/server/audiofx/effects.h"
#include "internal/server/jobs/render_fixture_test.h"

namespace tulvo::jobs {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The RMS level in dB of the left and right channel.
struct Level {
  double left = -kInf, right = -kInf;
};

// FFmpeg's astats over every half second of the file's sound.
std::vector<Level> halfSeconds(const std::string& file) {
  auto ran = osproc::Output(
      {}, osproc::ProbeTime, "ffmpeg",
      {"-v", "error", "-nostdin", "-i", file, "-vn", "-af",
       "asetnsamples=n=24000:p=0,astats=metadata=1:reset=1,ametadata=mode=print:file=-", "-f",
       "null", "-"});
  EXPECT_TRUE(ran.status) << ran.status.error().message();
  std::vector<Level> out;
  std::istringstream lines(ran.output);
  auto dB = [](const std::string& text) {
    return text == "-inf" ? -kInf : text == "inf" ? kInf : std::stod(text);
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("frame:")) out.emplace_back();
    if (out.empty()) continue;
    for (const auto& [key, side] : {std::pair{"lavfi.astats.1.RMS_level=", &Level::left},
                                    std::pair{"lavfi.astats.2.RMS_level=", &Level::right}})
      if (line.starts_with(key)) out.back().*side = dB(line.substr(std::string(key).size()));
  }
  return out;
}

class RenderSound : public testing::RenderProject {
 protected:
  void SetUp() override {
    RenderProject::SetUp();
    q->Effects = audiofx::Effects;
  }

  // The cut with its sound clip and track changed, rendered over 2 s.
  std::vector<Level> rendered(const std::string& name, engine::Clip sound, engine::Track track,
                              nlohmann::json deliver = nullptr, int64_t frames = 50) {
    engine::Timeline t = *tl;
    t.tracks[1] = std::move(track);
    t.clips.edit(1) = std::move(sound);
    tl = eng->NewTimelineFrom(name, std::move(t));
    last = run(ask(0, frames, "h264", std::move(deliver)));
    EXPECT_EQ(last.status, "done") << last.error;
    return last.status == "done" ? halfSeconds(last.path) : std::vector<Level>{};
  }

  engine::Clip tone() const { return tl->clips[1]; }
  engine::Track track() const { return tl->tracks[1]; }

  Job last;
};

TEST_F(RenderSound, ClipAndTrackPansCombine) {
  const std::vector<Level> centre = rendered("centre", tone(), track());
  ASSERT_GE(centre.size(), 3u);
  ASSERT_NEAR(centre[1].left, centre[1].right, 0.1);

  struct Case {
    std::string name;
    double clip, track;
    std::vector<engine::Key> keys;  // the clip's pan keys
    double left;                    // dB against the centred render
    double apart;                   // left minus right; ±inf: at least 30 dB
  };
  const std::vector<Case> cases = {
      {"clip left", -1, 0, {}, 0, kInf},
      {"clip right", 1, 0, {}, -kInf, -kInf},
      {"track left", 0, -1, {}, 0, kInf},
      // The clip's pan and then its track's: both turn the right side down.
      {"both half left", -0.5, -0.5, {}, 0, 6.02},
      {"half right, then half left", 0.5, -0.5, {}, -3.01, 0},
      {"keys hold left", 0.8, 0, {{.f = 0, .v = -1}, {.f = 25, .v = -1}}, 0, kInf},
      {"keys half right over a left track", 0, -0.5, {{.f = 10, .v = 0.5}}, -3.01, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Clip clip = tone();
    engine::Track k = track();
    clip.pan = c.clip;
    k.pan = c.track;
    if (!c.keys.empty()) clip.anim["pan"] = c.keys;
    const std::vector<Level> got = rendered(c.name, clip, k);
    ASSERT_GE(got.size(), 3u);
    const Level& l = got[1];
    if (std::isinf(c.left))
      EXPECT_LT(l.left - centre[1].left, -30);
    else
      EXPECT_NEAR(l.left - centre[1].left, c.left, 0.3);
    if (c.apart == kInf)
      EXPECT_GE(l.left - l.right, 30);
    else if (c.apart == -kInf)
      EXPECT_LE(l.left - l.right, -30);
    else
      EXPECT_NEAR(l.left - l.right, c.apart, 0.3);
  }
}

TEST_F(RenderSound, AGainKeyFallsHalfSecondByHalfSecond) {
  engine::Clip clip = tone();
  // From 0 to -20 dB over 2 s, then held.
  clip.anim["gain"] = {{.f = 0, .v = 0}, {.f = 50, .v = -20}};
  const std::vector<Level> got = rendered("fall", clip, track(), nullptr, 75);
  ASSERT_GE(got.size(), 6u);
  // Each window's middle lies 2.5 dB further down the line.
  for (size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i - 1].left - got[i].left, 5, 0.6);
    EXPECT_NEAR(got[i].left, got[i].right, 0.1);
  }
  EXPECT_NEAR(got[0].left - got[5].left, 17.5, 0.8);
  EXPECT_NEAR(got[4].left, got[5].left, 0.2);
}

// The loudness read before the render hears the same effects.
TEST_F(RenderSound, EffectsReachTheLoudnessRead) {
  engine::Clip clip = tone();
  clip.afx = {{.kind = "eq", .freq = 1000, .gain = -6}, {.kind = "highpass", .freq = 80}};
  clip.anim["gain"] = {{.f = 0, .v = -3}};
  engine::Track k = track();
  k.fx = {{.kind = "delay", .mix = 0.01}, {.kind = "lowpass", .freq = 8000}};
  k.pan = 0.5;
  const std::vector<Level> got = rendered("effects", clip, k, {{"loudness", -20}});
  ASSERT_GE(got.size(), 3u);
  ASSERT_TRUE(last.qc.is_object()) << last.qc.dump();
  EXPECT_NEAR(last.qc["lufs"].get<double>(), -20, 1);
  EXPECT_NEAR(got[1].right - got[1].left, 3.01, 0.3);
}

// A ramped clip's sound is laid from grains and lasts as long as its picture.
TEST_F(RenderSound, ARampedClipSoundsForItsLengthAlone) {
  engine::Clip clip = tone();
  clip.len = 25;
  clip.anim["speed"] = {{.f = 0, .v = 1}, {.f = 24, .v = 3}};
  rendered("ramp", clip, track());
  ASSERT_EQ(last.status, "done") << last.error;
  auto pcm = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                            {"-v", "error", "-nostdin", "-i", last.path, "-vn", "-ac", "1", "-ar",
                             "48000", "-f", "f32le", "-"});
  ASSERT_TRUE(pcm.status) << pcm.status.error().message();
  const size_t n = pcm.output.size() / sizeof(float);
  ASSERT_GT(n, 48000u);
  const auto* x = reinterpret_cast<const float*>(pcm.output.data());
  size_t lastLoud = 0;
  for (size_t i = 0; i < n; ++i)
    if (std::abs(x[i]) > 0.01) lastLoud = i;
  // The clip ends at 1 s; the render goes on silent to 2 s.
  EXPECT_NEAR(double(lastLoud) / 48000, 1.0, 1.0 / 25);
}

// Through the real sound plug-in host and its test bundles.
TEST_F(RenderSound, ASoundPlugInIsHeardAndOneThatCrashesFailsTheRenderByName) {
  ::setenv("TULVO_VST_BIN", TULVO_VST_PROGRAM, 1);
  ::setenv("TULVO_VST3_PATH", TULVO_VST_PLUGINS, 1);
  ::setenv("TULVO_VST3_ONLY", "1", 1);
  const engine::PluginFX gain{.plugin = "vst3:7A1B0001111122223333444455556666",
                              .params = {{"gain", -6.0}}};
  const engine::PluginFX crash{.plugin = "vst3:7A1B0301111122223333444455556666"};
  const std::vector<Level> plain = rendered("plain", tone(), track());
  ASSERT_GE(plain.size(), 3u) << last.error;

  engine::Clip clip = tone();
  clip.sound_plugins = {gain, {.plugin = crash.plugin, .off = true}};
  const std::vector<Level> got = rendered("gain", clip, track());
  ASSERT_GE(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(got[i].left - plain[i].left, -6, 0.5) << i;
    EXPECT_NEAR(got[i].right - plain[i].right, -6, 0.5) << i;
  }

  clip.sound_plugins = {crash};
  engine::Timeline t = *tl;
  t.clips.edit(1) = clip;
  tl = eng->NewTimelineFrom("crash", std::move(t));
  last = run(ask(0, 50));
  EXPECT_EQ(last.status, "failed");
  EXPECT_NE(last.error.find("the plug-in host stopped: a plug-in may have crashed it"),
            std::string::npos)
      << last.error;

  // The host starts again for the next render.
  clip.sound_plugins = {{.plugin = gain.plugin, .params = {{"gain", -12.0}}}};
  const std::vector<Level> after = rendered("after", clip, track());
  ASSERT_GE(after.size(), 2u);
  EXPECT_NEAR(after[1].left - plain[1].left, -12, 0.5);
  plughost::Cleanup();
}

}  // namespace
}  // namespace tulvo::jobs
