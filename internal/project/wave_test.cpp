/*
 * Checks the peaks on samples made in memory and then the whole way from a sound file to JSON, for
 * which the ffmpeg command must be installed.
 */
#include "internal/project/wave.h"

#include <cstring>

#include <gtest/gtest.h>

#include "internal/safefile/read.h"
#include "internal/testdir/testdir.h"

namespace tulvo::project {
namespace {

std::string samples(const std::vector<float>& v) {
  std::string out(v.size() * 4, '\0');
  std::memcpy(out.data(), v.data(), out.size());
  return out;
}

// The 1000 samples make four groups of 240 and a rest of 40, so the full-scale sample at 999 must
// leave no trace. Blocks of 7 bytes end 3, 2, 1 and 0 bytes into a sample in turn, which tries
// every length that can be carried over.
TEST(Peaks, OnePeakPerWholeGroupFromBlocksOfAnySize) {
  std::vector<float> v(1000, 0.0f);
  v[10] = -0.25f;  // group 0: sqrt(0.25) * 255
  v[300] = 4.0f;   // group 1: limited to 1
  v[500] = 0.01f;  // group 2: sqrt(0.01) * 255 = 25.5
  v[999] = 1.0f;   // the last 40 samples are no whole group
  const std::string bytes = samples(v);
  Peaks whole, split;
  whole.Add(bytes);
  for (size_t at = 0; at < bytes.size(); at += 7) split.Add(std::string_view(bytes).substr(at, 7));
  const std::vector<uint8_t> want = {127, 255, 25, 0};
  EXPECT_EQ(whole.Done(), want);
  EXPECT_EQ(split.Done(), want);
  EXPECT_EQ(WaveJSON(want), R"({"peaks":[127,255,25,0],"rate":200})");
}

TEST(Wave, WritesThePeaksOfARealSound) {
  testdir::TempDir dir;
  const std::string in = dir / "tone.wav", out = dir / "wave.json";
  // 1000 samples at 48 kHz.
  const std::string cmd =
      "ffmpeg -v error -f lavfi -i sine=f=440:r=48000 -af atrim=end_sample=1000 " + in;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(Wave({}, in, out).ok());
  auto text = safefile::Read(out);
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(text->starts_with(R"({"peaks":[)")) << *text;
  EXPECT_TRUE(text->ends_with(R"(],"rate":200})")) << *text;
  EXPECT_EQ(std::count(text->begin(), text->end(), ','), 4) << *text;  // four peaks, then rate

  // An input that does not exist must come back as an error whose message starts with Wave's own
  // words, followed by the cause.
  errs::Status broken = Wave({}, dir / "none.wav", dir / "w2.json");
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().message().starts_with("the sound could not be read: "))
      << broken.error().message();
}

}  // namespace
}  // namespace tulvo::project
