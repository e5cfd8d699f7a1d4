/*
 * Feeds AudioArgs delivery settings as JSON and compares the resulting list, or the start of the
 * error, then tries BitrateText on single strings. Lists are compared element by element, so the
 * order of the arguments counts as well as their content.
 */
#include "internal/deliver/audio_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::deliver {
namespace {

using Args = std::vector<std::string>;

TEST(AudioArgs, CodecListsAndTheSettingsOverThem) {
  // Both lists serve twice, as a preset's base and as the full result expected of a named codec:
  // aac over prores must give h264 exactly.
  const Args h264 = {"-c:a", "aac", "-b:a", "320k", "-ar", "48000"};
  const Args prores = {"-c:a", "pcm_s24le", "-ar", "48000"};
  struct Case {
    std::string settings;
    Args base, want;
    std::string err;
  };
  const std::vector<Case> cases = {
      {R"({})", prores, prores, ""},
      {R"({"channels":1})", h264, {"-c:a", "aac", "-b:a", "320k", "-ar", "48000", "-ac", "1"}, ""},
      {R"({"audio":"none","audio_bitrate":"192k","channels":2})", h264, {}, ""},
      {R"({"audio":"flac","audio_bitrate":"192k"})",
       h264,
       {"-c:a", "flac", "-ar", "48000", "-b:a", "192k"},
       ""},
      {R"({"audio":"mp3","audio_rate":44100})",
       prores,
       {"-c:a", "libmp3lame", "-b:a", "320k", "-ar", "44100"},
       ""},
      {R"({"audio":"opus","audio_bitrate":"96.5k"})",
       h264,
       {"-c:a", "libopus", "-b:a", "96.5k", "-ar", "48000"},
       ""},
      {R"({"audio":"pcm16"})", h264, {"-c:a", "pcm_s16le", "-ar", "48000"}, ""},
      {R"({"audio":"pcm24"})", h264, prores, ""},
      {R"({"audio":"aac"})", prores, h264, ""},
      {R"({"audio":"wav"})", h264, {}, "audio is aac, pcm16, pcm24, flac, mp3, opus or none"},
      // The bitrate goes into FFmpeg's arguments: only the notation passes.
      {R"({"audio_bitrate":"192k -f null"})", h264, {}, "audio_bitrate is"},
      {R"({"audio_bitrate":"1e3"})", h264, {}, "audio_bitrate is"},
      {R"({"audio_bitrate":"-192k"})", h264, {}, "audio_bitrate is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // A fresh Deliver per case, so that no setting carries over from the one before.
    Deliver d;
    ASSERT_TRUE(jsonform::fromJSON(c.settings, d));
    const Args base = c.base;
    auto got = AudioArgs(d, base);
    // Checked ahead of the result, so it covers the cases that end in an error too.
    EXPECT_EQ(base, c.base) << "the preset's list changed";
    if (!c.err.empty()) {
      ASSERT_FALSE(got);
      // A prefix is enough, which lets the bitrate cases leave out the rest of the message.
      EXPECT_TRUE(got.error().message().starts_with(c.err)) << got.error().message();
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(BitrateText, TakesFFmpegsNotationOnly) {
  for (const char* yes : {"20M", "8000k", "2.5M", "192K", "1G", "256000"})
    EXPECT_TRUE(BitrateText(yes)) << yes;
  // The refusals cover missing digits, a lower-case m, a second letter, a point without digits on
  // one side, a comma, and anything after the suffix.
  for (const char* no : {"", "M", "20m", "20MB", ".5M", "2.M", "20M ", "20M;x", "1,5M"})
    EXPECT_FALSE(BitrateText(no)) << no;
}

}  // namespace
}  // namespace tulvo::deliver
