/*
 * Tests the argument builder in two ways: bad parameters must give an exact message, and good ones
 * are run through the real FFmpeg, with ffprobe reading back what was made. The last test turns to
 * the runner that feeds FFmpeg its input, using the same arguments. Both ffmpeg and ffprobe must
 * be installed, and the outputs go into temporary folders.
 */
#include "internal/project/generated_args.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/osproc/run.h"
#include "internal/project/ff.h"
#include "internal/testdir/testdir.h"

namespace tulvo::project {
namespace {

using Params = std::map<std::string, std::string>;
using ::testing::HasSubstr;

TEST(GeneratedArgs, RefusesWhatItCannotMake) {
  struct Case {
    Params params;
    std::string error;
  };
  // Each case breaks one rule and leaves the checks before it satisfied, since only the first
  // failure is reported. A missing w gives the range message because its default 0 is out of
  // range, while twenty nines overflow 64 bits and count as no whole number.
  const Case cases[] = {
      {{}, "kind is image, frames or audio"},
      {{{"kind", "video"}}, "kind is image, frames or audio"},
      {{{"kind", "image"}, {"h", "2"}}, "w is 1 to 16384"},
      {{{"kind", "image"}, {"w", "0"}, {"h", "2"}}, "w is 1 to 16384"},
      {{{"kind", "image"}, {"w", "wide"}, {"h", "2"}}, "w is a whole number"},
      {{{"kind", "image"}, {"w", "2.5"}, {"h", "2"}}, "w is a whole number"},
      {{{"kind", "image"}, {"w", "16385"}, {"h", "2"}}, "w is 1 to 16384"},
      {{{"kind", "image"}, {"w", "99999999999999999999"}, {"h", "2"}}, "w is a whole number"},
      {{{"kind", "frames"}, {"w", "2"}}, "h is 1 to 16384"},
      {{{"kind", "image"}, {"w", "2"}, {"h", "2"}, {"pix", "yuv420p"}},
       "pix is gray, rgb24, rgba, gray16le, rgb48le or rgba64le"},
      {{{"kind", "frames"}, {"w", "2"}, {"h", "2"}}, "fps is 1 to 240"},
      {{{"kind", "frames"}, {"w", "2"}, {"h", "2"}, {"fps", "0.5"}}, "fps is 1 to 240"},
      {{{"kind", "frames"}, {"w", "2"}, {"h", "2"}, {"fps", "fast"}}, "fps is 1 to 240"},
      {{{"kind", "frames"}, {"w", "2"}, {"h", "2"}, {"fps", "nan"}}, "fps is 1 to 240"},
      {{{"kind", "audio"}, {"rate", "4000"}}, "rate is 8000 to 384000"},
      {{{"kind", "audio"}, {"channels", "9"}}, "channels is 1 to 8"},
      {{{"kind", "audio"}, {"channels", "-1"}}, "channels is 1 to 8"},
      {{{"kind", "audio"}, {"format", "u8"}}, "format is f32le or s16le"},
  };
  for (const Case& c : cases) {
    auto got = GeneratedArgs(c.params);
    ASSERT_FALSE(got.ok()) << c.error;
    EXPECT_EQ(got.error().message(), c.error);
    EXPECT_EQ(got.error().kind(), errs::Kind::invalid);
  }
}

// What ffprobe says of the file's first stream: codec, profile, pixel or
// sample format, rate and size, one per line.
std::string probe(const std::string& path) {
  // Asks for plain key=value lines without section marks, so that a fact can be matched as a line.
  // The file: prefix keeps a path with a colon from being read as a protocol.
  osproc::Ran ran = osproc::Output(
      {}, osproc::ProbeTime, "ffprobe",
      {"-v", "error", "-show_entries",
       "stream=codec_name,profile,pix_fmt,sample_fmt,bits_per_raw_sample,sample_rate,channels,"
       "r_frame_rate,width,height",
       "-of", "default=noprint_wrappers=1", "file:" + path});
  // On failure the error text is returned instead, so the caller's match fails and shows the
  // reason.
  return ran.status.ok() ? ran.output : ran.status.error().message();
}

TEST(GeneratedArgs, FFmpegMakesEachKindFromRawInput) {
  testdir::TempDir dir("tulvo-generated");
  struct Case {
    Params params;
    std::string input;
    std::string ext;
    int64_t unit;
    std::vector<std::string> facts;
  };
  std::string sound(800, '\0');  // 100 stereo frames of silence, f32le
  // Each input holds whole units: 2 * 2 * 3 = 12 bytes for the picture, and three frames of 16 * 8
  // * 2 = 256 bytes for the last film. The rgba film is encoded from 10-bit pixels, but ffprobe
  // names the 12-bit format its decoder uses for 4444.
  const Case cases[] = {
      {{{"kind", "image"}, {"w", "2"}, {"h", "2"}},
       std::string(12, '\x7f'),
       ".png",
       12,
       {"codec_name=png", "width=2", "height=2"}},
      {{{"kind", "audio"}, {"channels", "2"}},
       sound,
       ".wav",
       8,
       {"codec_name=pcm_s24le", "sample_rate=48000", "channels=2"}},
      {{{"kind", "audio"}, {"rate", "8000"}, {"format", "s16le"}},
       std::string(200, '\0'),
       ".wav",
       2,
       {"codec_name=pcm_s24le", "sample_rate=8000", "channels=1"}},
      {{{"kind", "frames"}, {"w", "1920"}, {"h", "1080"}, {"pix", "rgba"}, {"fps", "29.97"}},
       std::string(1920 * 1080 * 4, '\x40'),
       ".mov",
       1920 * 1080 * 4,
       {"codec_name=prores", "profile=4444", "pix_fmt=yuva444p12le", "r_frame_rate=30000/1001"}},
      {{{"kind", "frames"}, {"w", "16"}, {"h", "8"}, {"pix", "gray16le"}, {"fps", "12.5"}},
       std::string(16 * 8 * 2 * 3, '\x10'),
       ".mov",
       16 * 8 * 2,
       {"codec_name=prores", "profile=HQ", "r_frame_rate=25/2"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto got = GeneratedArgs(c.params);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->ext, c.ext);
    EXPECT_EQ(got->unit, c.unit);
    // The running number keeps the two .mov and two .wav cases from sharing a file name.
    const std::string out = dir / ("out" + std::to_string(++n) + got->ext);
    std::vector<std::string> args = got->args;
    // The output comes last so that the codec and format options before it apply to it.
    args.push_back("file:" + out);
    Fed fed = FFFed({}, args, c.input);
    ASSERT_TRUE(fed.status.ok()) << fed.status.error().message();
    const std::string facts = probe(out);
    // The added line end makes the match exact at its tail: width=2 must not be satisfied by
    // width=20.
    for (const std::string& fact : c.facts) EXPECT_THAT(facts, HasSubstr(fact + "\n")) << out;
  }
}

TEST(FFFed, ReportsAndStopsReadingEarly) {
  testdir::TempDir dir("tulvo-fed");
  auto image = GeneratedArgs({{"kind", "image"}, {"w", "2"}, {"h", "2"}});
  ASSERT_TRUE(image.ok());
  // FFmpeg reads one picture and stops; the rest is never taken.
  std::vector<std::string> args = image->args;
  // The slash binds tighter than the plus, so the path is joined first and then gets its prefix.
  args.push_back("file:" + dir / "one.png");
  // That is 2.4 million bytes where one picture takes 12, far more than a pipe usually buffers.
  // The writer therefore meets a closed pipe, which must not count as a failure.
  Fed fed = FFFed({}, args, std::string(12 * 200000, '\x20'));
  EXPECT_TRUE(fed.status.ok()) << fed.status.error().message();

  // A size of 0x0 makes FFmpeg itself fail, so the status must carry its exit code and the report
  // some text.
  Fed bad = FFFed({},
                  {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", "0x0", "-i", "pipe:0",
                   "file:" + dir / "bad.png"},
                  "abc");
  ASSERT_FALSE(bad.status.ok());
  EXPECT_THAT(bad.status.error().message(), ::testing::StartsWith("exit status 1: "));
  EXPECT_FALSE(bad.report.empty());
}

}  // namespace
}  // namespace tulvo::project
