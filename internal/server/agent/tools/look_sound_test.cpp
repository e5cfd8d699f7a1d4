/*
 * Runs the sound and loudness modes on a real project with tones made by FFmpeg. The sound tests
 * rely on a hearing file written during setup, whose values are known, so the answer's text can be
 * compared exactly. The loudness test builds its own timeline and decodes the returned PNG to
 * check where the curve is drawn. Step texts and counts on a run show that successful looks are
 * recorded and failed ones are not.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/audio/hearing.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/tools/look_fixture_test.h"

namespace tulvo::tools {
namespace {

using nlohmann::json;
using testing::jpegWidth;

struct LookSound : testing::LookFixture {
  // A 10 s tone with the hearing the project's preparation keeps of it.
  void SetUp() override {
    // The base setup comes first, since the lines below use the project it opens.
    LookFixture::SetUp();
    e->AddSources({.id = "b1", .name = "Media"},
                  {soundSource("tone", audiofx::testing::kTone, 10)});
    audio::Hearing kept;
    // At 1000 frames a second the positions are milliseconds. The beats lie 499 apart, which
    // matches the 120.2 bpm.
    kept.fps = 1000;
    kept.to_s = 10;
    kept.bpm = 120.2;
    kept.beats = {40, 539, 1038};
    kept.bars = {40};
    kept.hits = std::vector<audio::Hit>{{40, 1}};
    kept.loudness_db = {-20};
    // The path must match the folder soundSource lays the tone's WAV in, cache/tone_1.
    std::ofstream(e->Dir() + "/cache/tone_1/heard.json") << jsonform::toJSON(kept);
  }
};

TEST_F(LookSound, ReadsTheSourceAtTheTimelinesRateWithinItsLength) {
  auto out = look({{"what", "sound"}, {"src", "tone"}}, "r1");
  ASSERT_TRUE(out) << out.error().message();
  // The counts and the bpm are those of the hearing written in setup, which shows it was used. Ten
  // seconds at the timeline's 25 fps end at frame 249.
  EXPECT_EQ(out->Result,
            "tone frames 0–249 at 25 fps: 3 beats, 1 bars, 1 hits, 120.2 bpm. Beats faint, bars "
            "bright, hits orange along the top.");
  ASSERT_EQ(out->Images.size(), 1u);
  EXPECT_EQ(jpegWidth(out->Images[0]), 1400);

  // A to past the end is cut back to 249. Asking for cuts adds its phrase even when there are
  // none.
  out = look({{"what", "sound"}, {"src", "tone"}, {"to", 500}, {"cuts", true}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result,
            "tone frames 0–249 at 25 fps: 3 beats, 1 bars, 1 hits, 120.2 bpm; 0 cuts over it (red, "
            "along the bottom). Beats faint, bars bright, hits orange along the top.");

  // Widths are clamped to 400 and 2000, and one in between is kept.
  struct {
    int width, drawn;
  } widths[] = {{100, 400}, {5000, 2000}, {800, 800}};
  for (const auto& w : widths) {
    out = look({{"what", "sound"}, {"src", "tone"}, {"width", w.width}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(jpegWidth(out->Images[0]), w.drawn) << w.width;
  }

  // A stretch has no kept hearing: it is listened to.
  out = look({{"what", "sound"}, {"src", "tone"}, {"from", 50}, {"to", 149}});
  ASSERT_TRUE(out) << out.error().message();
  // Just the start is compared, because the counts after it come from listening to the stretch.
  EXPECT_TRUE(out->Result.get<std::string>().starts_with("tone frames 50–149 at 25 fps: "))
      << out->Result;

  // 249 is the last frame, so the range would begin and end on it.
  EXPECT_EQ(lookFails({{"what", "sound"}, {"src", "tone"}, {"from", 249}}), "to comes after from");
  EXPECT_EQ(lookFails({{"what", "sound"}, {"src", "nope"}}), "no source nope");
}

TEST_F(LookSound, StepsOnlyOnARun) {
  addRun("r1");
  ASSERT_TRUE(look({{"what", "sound"}, {"src", "tone"}}, "r1"));
  EXPECT_EQ(lastStep("r1"), "Looked at the sound of tone");
  const int64_t before = steps("r1");
  // Starting at 300, past the last frame, fails before the step would be recorded.
  ASSERT_FALSE(look({{"what", "sound"}, {"src", "tone"}, {"from", 300}}, "r1"));
  EXPECT_EQ(steps("r1"), before) << "a failed look records nothing";
}

// The picture as rgb24 bytes, decoded by FFmpeg.
std::string decodedPNG(const std::string& folder, const std::string& png) {
  const std::string path = folder + "/loudness.png";
  std::ofstream(path, std::ios::binary) << png;
  // rgb24 drops the alpha and gives three bytes a pixel with no header, so a pixel's offset
  // follows from its row and column.
  auto ran = osproc::Output(
      {}, osproc::ProbeTime, "ffmpeg",
      {"-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_TRUE(ran.status);
  return ran.output;
}

// A second of tone, then two seconds of nothing.
TEST_F(LookSound, LoudnessDrawsSilentStepsAlongTheBottom) {
  e->AddSources(
      {.id = "b2", .name = "More"},
      {soundSource("half", R"(0.1*sin(2*PI*1000*t)*lt(t\,1)|0.1*sin(2*PI*1000*t)*lt(t\,1))", 3)});
  engine::Timeline sound;
  sound.fps = 25;
  sound.w = 1920;
  sound.h = 1080;
  sound.tracks = {{.id = "V1", .kind = "video"}, {.id = "A1", .kind = "audio"}};
  // 75 frames at 25 fps cover the source's full 3 seconds.
  sound.clips.push_back(audiofx::testing::SoundClip("c1", "A1", "half", 0, 75));
  const std::string id = e->NewTimelineFrom("Sound", std::move(sound))->id;
  addRun("r1");

  // Frame 40 is 1.6 seconds in, after the tone has ended, so the whole range is silent and the
  // level comes back as text.
  auto out = look({{"what", "loudness"}, {"from", 40}}, "r1", id);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result["lufs"], "silent");
  EXPECT_EQ(lastStep("r1"), "Looked at the loudness · silent LUFS");

  out = look({{"what", "loudness"}}, "r1", id);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(out->Result["lufs"].is_number()) << out->Result.dump();
  EXPECT_EQ(out->Result["picture"],
            "loudness every half second (yellow), -14 LUFS (blue), -23 (grey), -1 dBTP (red), 0 "
            "to -60 dB top to bottom");
  const std::string rgb = decodedPNG(tmp.path, out->Images.at(0));
  ASSERT_EQ(rgb.size(), 1200u * 240 * 3);
  // Finds the rows of a column that have exactly the curve's colour, which tells it from the
  // background and the target lines.
  auto yellowRows = [&](int x) {
    std::vector<int> rows;
    for (int y = 0; y < 240; ++y) {
      const size_t p = (size_t(y) * 1200 + size_t(x)) * 3;
      if (uint8_t(rgb[p]) == 240 && uint8_t(rgb[p + 1]) == 200 && uint8_t(rgb[p + 2]) == 90)
        rows.push_back(y);
    }
    return rows;
  };
  // Six steps, the curve running from the first to the last: the tone's
  // two at about -20, then silent ones along the bottom row.
  const std::vector<int> tone = yellowRows(100);
  ASSERT_EQ(tone.size(), 3u);
  // Row 80 is -20 dB at 4 rows a dB, so the tolerance of 12 rows allows 3 dB either way. Column
  // 100 lies between the first two steps, at x 0 and 200.
  EXPECT_NEAR(tone[1], 80, 12);
  // Column 700 lies between two silent steps, at x 600 and 800. Their centre row, 240, is off the
  // picture, so one row of the stroke is left.
  EXPECT_EQ(yellowRows(700), std::vector<int>{239});
}

}  // namespace
}  // namespace tulvo::tools
