/*
 * Tests the table parsing and the keeping of its result with shell scripts that take the place of
 * ffmpeg. The scripts live in temporary directories and can be rewritten between calls, which
 * shows whether a program was run again. One check runs the real ffmpeg, so that must be on the
 * search path.
 */
#include "internal/render/pix_formats.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::render {
namespace {

// A stand-in for ffmpeg printing a pixel format table of the given rows.
void fakeFFmpeg(const std::string& path, const std::string& rows, int status = 0) {
  // The script exits with 2 on other arguments, so a changed command line fails the tests. The
  // stream is a temporary, closed at the end of this statement and so before the script can run.
  std::ofstream(path) << "#!/bin/sh\n"
                      << "[ \"$*\" = '-hide_banner -pix_fmts' ] || exit 2\n"
                      << "cat <<'END'\nPixel formats:\nI.... = Supported Input  format\n"
                      << "FLAGS NAME            NB_COMPONENTS BITS_PER_PIXEL BIT_DEPTHS\n-----\n"
                      << rows << "END\nexit " << status << "\n";
  ::chmod(path.c_str(), 0755);
}

TEST(PixFormats, TheNamesOfTheTable) {
  testdir::TempDir dir("tulvo-pix");
  fakeFFmpeg(dir / "ffmpeg", "IO... yuv420p   3  12  8-8-8\n..H.. vaapi  0  0  0\n");
  auto names = ListPixFormats(dir / "ffmpeg");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::set<std::string>{"yuv420p", "vaapi"}));
  EXPECT_FALSE(names->contains("FLAGS")) << "the heading is no name";

  // The table is good here; the exit status alone makes the list none.
  fakeFFmpeg(dir / "failing", "IO... yuv420p   3  12  8-8-8\n", 1);
  EXPECT_FALSE(ListPixFormats(dir / "failing"));

  auto real = ListPixFormats("ffmpeg");
  ASSERT_TRUE(real);
  for (const char* pix : {"yuv420p", "yuva444p10le", "rgb48be", "gbrapf32le", "yuvj444p"})
    EXPECT_TRUE(real->contains(pix)) << pix;
}

TEST(PixFormats, AskedAgainUntilFFmpegAnswersThenKept) {
  testdir::TempDir dir("tulvo-pix-kept");
  const std::string program = dir / "ffmpeg";
  PixFormatList list(program);
  EXPECT_FALSE(list.Lists("yuv420p")) << "nothing to start yet";

  fakeFFmpeg(program, "IO... yuv420p   3  12  8-8-8\n");
  EXPECT_EQ(list.Lists("yuv420p"), true);
  EXPECT_EQ(list.Lists("yuv420p;x"), false);

  // With the new script a second run would turn both answers round.
  fakeFFmpeg(program, "IO... nv12   3  12  8-8-8\n");
  EXPECT_EQ(list.Lists("yuv420p"), true) << "the first answer is kept";
  EXPECT_EQ(list.Lists("nv12"), false);
}

}  // namespace
}  // namespace tulvo::render
