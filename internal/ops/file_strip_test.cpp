/*
 * Draws a three-second clip with ffmpeg, then checks the strip's size with ffprobe and the error
 * for files without a length. Both programs have to be installed.
 */
#include "internal/ops/file_strip.h"

#include <gtest/gtest.h>

#include <fstream>

#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace tulvo::ops {
namespace {

TEST(FileStrip, SixFramesOfAFileInOnePictureAndNoneOfAFileWithoutLength) {
  testdir::TempDir dir("strip");
  const std::string clip = dir / "clip.mp4";
  auto made =
      osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                     {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=3",
                      "-pix_fmt", "yuv420p", clip});
  ASSERT_TRUE(made.status) << made.output;
  auto length = probeDuration({}, clip);
  ASSERT_TRUE(length) << length.error().message();
  EXPECT_NEAR(*length, 3, 0.1);

  // 6 frames over 3 s sample at 2 a second. Each is 200 wide, and 200 × 180 / 320 = 112.5 comes
  // down to the even 112.
  auto strip = FileStrip({}, clip, 6, 1200);
  ASSERT_TRUE(strip) << strip.error().message();
  const std::string jpeg = dir / "strip.jpg";
  std::ofstream(jpeg, std::ios::binary) << *strip;
  // Six frames of 200 wide keep 16:9 at an even height: 1200 × 112.
  auto size = osproc::Output(
      {}, osproc::ProbeTime, "ffprobe",
      {"-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", jpeg});
  ASSERT_TRUE(size.status);
  EXPECT_EQ(size.output, "1200,112\n");

  const std::string text = dir / "notes.txt";
  std::ofstream(text) << "no picture here";
  // A file with no readable length and a path with no file end in the same message.
  for (const std::string& file : {text, dir / "missing.mov"}) {
    auto none = FileStrip({}, file, 6, 1200);
    ASSERT_FALSE(none) << file;
    EXPECT_EQ(none.error().message(), "no length") << file;
  }
}

}  // namespace
}  // namespace tulvo::ops
