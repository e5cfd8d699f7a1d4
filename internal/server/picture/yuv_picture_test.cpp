/*
 * Holds the plane conversion against FFmpeg's own, run as a command on the same raw frame, and
 * checks what too short an input leaves behind. FFmpeg first writes the planes, then converts
 * them, and both files are read back and compared channel by channel.
 */
#include "internal/server/picture/yuv_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/testdir/testdir.h"

namespace tulvo::picture {
namespace {

// A file that cannot be opened reads as empty, which the size checks then catch.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives the shell's status, 0 on success. The arguments pass through a shell, so callers put paths
// in single quotes.
int ffmpeg(const std::string& args) {
  return std::system(fmt::format("ffmpeg -v error -nostdin -y {}", args).c_str());
}

// FFmpeg's own conversion with exact rounding and each chroma sample kept
// for its block, beside ours, for both matrices.
TEST(YUVPicture, MatchesFFmpegsConversionWithinOneCodeValue) {
  testdir::TempDir dir("tulvo-yuv-picture");
  struct Case {
    int w, h;
    YUVMatrix m;
    const char* ff;
  };
  for (const Case& c : {Case{64, 36, kBT709, "bt709"}, Case{64, 36, kBT601, "bt601"}}) {
    SCOPED_TRACE(fmt::format("{}x{} {}", c.w, c.h, c.ff));
    const std::string yuv = dir / "f.yuv", rgba = dir / "f.rgba";
    ASSERT_EQ(ffmpeg(fmt::format("-f lavfi -i testsrc2=s={}x{}:d=0.04 -frames:v 1 -pix_fmt "
                                 "yuv420p -f rawvideo '{}'",
                                 c.w, c.h, yuv)),
              0);
    ASSERT_EQ(ffmpeg(fmt::format("-f rawvideo -pix_fmt yuv420p -s {}x{} -i '{}' -vf "
                                 "scale=flags=neighbor+accurate_rnd+full_chroma_int:in_color_"
                                 "matrix={}:out_range=pc,format=rgba -f rawvideo '{}'",
                                 c.w, c.h, yuv, c.ff, rgba)),
              0);
    const std::vector<uint8_t> planes = readAll(yuv), want = readAll(rgba);
    // For 64 × 36 this is 2304 + 2 · 576 = 3456 bytes.
    ASSERT_EQ(planes.size(), YUV420FrameBytes(c.w, c.h));
    ASSERT_EQ(want.size(), size_t(c.w) * size_t(c.h) * 4);
    text::Pic p;
    YUV420ToPic(planes, c.w, c.h, c.m, p);
    ASSERT_EQ(p.P.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      // Holds only if the channel was rounded to a byte before it was divided by 255.
      const float v = p.P[i] * 255;
      // Each channel is a byte's value, as a decoded byte reads.
      ASSERT_FLOAT_EQ(v, float(int(v + 0.5f))) << i;
      worst = std::max(worst, std::abs(int(v + 0.5f) - int(want[i])));
    }
    // Alpha is counted too, as the loop runs over all four channels.
    EXPECT_LE(worst, 1);
  }
}

TEST(YUVPicture, ShortPlanesLeaveTheSizeBlackAndClear) {
  text::Pic p;
  // A 4 × 4 frame needs 16 + 2 · 4 = 24 bytes, so 10 are too few; the picture still takes the size
  // asked for.
  YUV420ToPic(std::vector<uint8_t>(10, 128), 4, 4, kBT709, p);
  ASSERT_EQ(p.W, 4);
  ASSERT_EQ(p.H, 4);
  for (float v : p.P) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace tulvo::picture
