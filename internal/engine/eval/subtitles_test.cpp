/*
 * Checks the cue text in two ways: against exact strings, for the layout and the rounding of
 * times, and by having ffprobe read written files back. The second test works out its expected
 * times with the same rounding to milliseconds as the writer, and is skipped where ffprobe is not
 * installed.
 */
#include "internal/engine/eval/subtitles.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

TEST(Subtitles, WritesSRTAndWebVTTCues) {
  // At 25 fps a frame lasts 40 ms, so the first cue ends at 2 seconds, just where the second
  // starts; the line break inside a caption is kept.
  const std::vector<Caption> caps{{.at = 0, .len = 50, .text = "hello there\nyou", .word_at = {0}},
                                  {.at = 50, .len = 1, .text = "ok", .word_at = {0}}};
  EXPECT_EQ(subtitles(caps, 25, ",", false),
            "1\n00:00:00,000 --> 00:00:02,000\nhello there\nyou\n\n"
            "2\n00:00:02,000 --> 00:00:02,040\nok\n\n");
  EXPECT_EQ(subtitles(caps, 25, ".", true),
            "00:00:00.000 --> 00:00:02.000\nhello there\nyou\n\n"
            "00:00:02.000 --> 00:00:02.040\nok\n\n");
  EXPECT_EQ(subtitles({}, 25, ",", false), "");

  struct Case {
    int64_t at;
    double fps;
    const char* start;
  };
  // 91499 frames at 25 fps are 3659.96 seconds, which fills every field; the last case needs three
  // digits for its hours. The substr below skips the cue number and its line break.
  for (const Case& c : {Case{1, 29.97, "00:00:00,033"}, Case{90000 + 1499, 25, "01:00:59,960"},
                        Case{int64_t{100} * 3600 * 25, 25, "100:00:00,000"}})
    EXPECT_EQ(subtitles({{.at = c.at, .len = 1, .text = "x", .word_at = {0}}}, c.fps, ",", false)
                  .substr(2, std::string(c.start).size()),
              c.start)
        << c.at;
}

// FFmpeg reads both files back with every cue at its time.
TEST(Subtitles, FFmpegReadsTheCuesBack) {
  constexpr const char* ffprobe = "/usr/bin/ffprobe";
  if (!std::filesystem::exists(ffprobe)) GTEST_SKIP() << "no " << ffprobe;
  const double fps = 29.97;
  // Harder input for a reader: a line break, characters beyond ASCII, a text that is the cue arrow
  // itself, and a start at 107892 / 29.97 = 3600 seconds exactly.
  const std::vector<Caption> caps{
      {.at = 0, .len = 46, .text = "the quick brown fox jumps over\nthe lazy dog", .word_at = {0}},
      {.at = 46, .len = 18, .text = "“quoted” — naïve", .word_at = {0}},
      {.at = 400, .len = 31, .text = "-->", .word_at = {0}},
      {.at = 107892, .len = 90, .text = "an hour in", .word_at = {0}}};
  std::string want;
  for (const Caption& c : caps) {
    // Both ends are rounded before subtracting, as in the file. Frames 46 to 64 become 1535 and
    // 2135 ms, so 600 ms, where rounding the length alone would give 601.
    const int64_t from = textfmt::Round(static_cast<double>(c.at) / fps * 1000);
    const int64_t to = textfmt::Round(static_cast<double>(c.at + c.len) / fps * 1000);
    want += fmt::format("{:.6f},{:.6f}\n", from / 1000.0, (to - from) / 1000.0);
  }
  testdir::TempDir dir("subtitles");
  // Each stream is a temporary, closed at the end of its statement, so the files are complete
  // before ffprobe opens them.
  std::ofstream(dir / "cues.srt") << subtitles(caps, fps, ",", false);
  std::ofstream(dir / "cues.vtt") << "WEBVTT\n\n" << subtitles(caps, fps, ".", true);
  for (const char* name : {"cues.srt", "cues.vtt"}) {
    // Prints a bare "start,duration" line for each packet, the form that want is built in.
    const osproc::Ran ran =
        osproc::CombinedOutput({}, osproc::ProbeTime, ffprobe,
                               {"-v", "error", "-show_entries", "packet=pts_time,duration_time",
                                "-of", "csv=p=0", dir / name});
    ASSERT_TRUE(ran.status.ok()) << name << ": " << ran.output;
    EXPECT_EQ(ran.output, want) << name;
  }
}

}  // namespace
}  // namespace tulvo::engine
