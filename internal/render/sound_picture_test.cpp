#include "internal/render/sound_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/testdir/jpeg.h"

namespace tulvo::render {
namespace {

engine::Clip clip(std::string track, std::string src, int64_t at, int64_t len, int64_t in = 0) {
  engine::Clip c;
  c.id = track + "-" + std::to_string(at);
  c.track = std::move(track);
  c.src = std::move(src);
  c.at = at;
  c.len = len;
  c.in = in;
  return c;
}

TEST(CutsOver, MarksThePictureCutsInTheSoundClipsSourceFrames) {
  engine::Timeline t;
  engine::Clip title = clip("V2", "", 75, 10);
  title.title.emplace().text = "Hello";
  engine::Clip moving = clip("V2", "", 85, 5);
  moving.motion.emplace().name = "pop";
  engine::Clip adjust = clip("V2", "", 95, 5);
  adjust.adjustment = true;
  engine::Clip fast = clip("A2", "s", 90, 20, 500);
  fast.speed = 2;
  engine::Clip frozen = clip("A3", "s", 90, 20, 700);
  frozen.freeze = true;
  engine::Clip ramped = clip("A4", "s", 90, 20, 900);
  ramped.anim["speed"] = {{0, 1, "linear"}, {19, 1.5, "linear"}};
  engine::Clip once = clip("A4", "s", 40, 30, 300);
  once.speed = 1;
  t.clips = {// Picture cuts at 0 (no cut), 50 and 100; titles, motion and
             // adjustment clips make none.
             clip("V1", "p", 0, 50), clip("V1", "p", 50, 50), clip("V1", "p", 100, 100), title,
             moving, adjust,
             // The sound of s under both cuts, and again under the first.
             clip("A1", "s", 0, 200, 10), clip("A2", "s", 45, 10, 0),
             // Neither another source, nor s at another speed, frozen or ramped,
             // nor s as a picture.
             clip("A3", "o", 0, 200), fast, frozen, ramped, clip("V3", "s", 0, 200), once};
  EXPECT_EQ(CutsOver(t, "s"), (std::vector<int64_t>{5, 60, 110, 310}));
  EXPECT_EQ(CutsOver(t, "o"), (std::vector<int64_t>{50, 100}));
  EXPECT_TRUE(CutsOver(t, "p").empty());
}

using testdir::Decoded;

struct Colour {
  int r, g, b;
};
constexpr Colour bg{18, 19, 22}, beat{48, 52, 60}, bar{110, 118, 132}, wave{196, 202, 212};

// JPEG halves the colour resolution, so the two-pixel marks are judged by
// their hue: orange has the least blue, red much more red than the rest.
enum class Hue { orange, red };
void expectHue(const Decoded& d, int x, int y, Hue hue, const char* what) {
  const int r = d.at(x, y)[0], g = d.at(x, y)[1], b = d.at(x, y)[2];
  const bool ok = hue == Hue::orange ? r - b > 40 && g - b > 20 : r - g > 80 && r - b > 80;
  EXPECT_TRUE(ok) << what << " at " << x << "," << y << ": " << r << " " << g << " " << b;
}

// The pixel's colour within what JPEG's loss allows.
void expectAt(const Decoded& d, int x, int y, Colour c, const char* what) {
  const unsigned char* p = d.at(x, y);
  const int off = std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
  EXPECT_LE(off, 36) << what << " at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1])
                     << " " << int(p[2]);
}

TEST(Waveform, SilenceDrawsTheBeatsTheBarsAndTheMiddleLine) {
  audio::Hearing h;
  h.beats = {10, 30, 90, 120};  // 120 lies past the range
  h.bars = {20};
  // Fewer samples than columns: the empty columns are silence too.
  const std::vector<double> silence(100, 0.0);
  auto jpeg = Waveform(silence, h, 0, 99, {}, 400, 260);
  ASSERT_TRUE(jpeg) << jpeg.error().message();
  const Decoded d = testdir::DecodeJPEG(*jpeg);
  ASSERT_EQ(d.w, 400);
  ASSERT_EQ(d.h, 260);
  for (int y : {5, 60, 250}) {
    expectAt(d, 40, y, beat, "beat 10");
    expectAt(d, 120, y, beat, "beat 30");
    expectAt(d, 360, y, beat, "beat 90");
    expectAt(d, 363, y, bg, "beside beat 90");
    expectAt(d, 80, y, bar, "bar 20");
    expectAt(d, 60, y, bg, "between");
    expectAt(d, 399, y, bg, "the right edge");
  }
  for (int x : {3, 200, 397}) {
    expectAt(d, x, 130, wave, "the middle row");
    expectAt(d, x, 127, bg, "above it");
    expectAt(d, x, 133, bg, "below it");
  }
}

TEST(Waveform, SoundHitsAndCutsLieWhereTheirFramesFall) {
  audio::Hearing h;
  h.hits = {{50, 1.0}, {80, 0.0}};
  // Full scale, then half scale from frame 50 on.
  std::vector<double> samples(8000);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (i % 2 ? 1.0 : -1.0) * (i < 4000 ? 1.0 : 0.5);
  auto jpeg = Waveform(samples, h, 0, 99, {25, 75, 150}, 400, 260);
  ASSERT_TRUE(jpeg) << jpeg.error().message();
  const Decoded d = testdir::DecodeJPEG(*jpeg);
  // Full scale fills rows 12 to 248, half scale 71 to 189.
  expectAt(d, 20, 16, wave, "full scale near the top");
  expectAt(d, 20, 244, wave, "full scale near the bottom");
  expectAt(d, 20, 6, bg, "above full scale");
  expectAt(d, 300, 75, wave, "half scale");
  expectAt(d, 300, 185, wave, "half scale");
  expectAt(d, 300, 64, bg, "above half scale");
  expectAt(d, 300, 196, bg, "below half scale");
  // A full-strength hit at column 200 is 12 rows long, one of strength 0
  // two; both cover the column before theirs.
  expectHue(d, 199, 2, Hue::orange, "hit 50");
  expectHue(d, 200, 9, Hue::orange, "hit 50");
  expectAt(d, 200, 24, bg, "below hit 50");
  expectHue(d, 320, 0, Hue::orange, "hit 80");
  expectAt(d, 320, 8, bg, "below hit 80");
  // Cuts at 25 and 75 mark columns 100 and 300 on the bottom 14 rows; 150
  // lies past the range.
  expectHue(d, 101, 255, Hue::red, "cut 25");
  expectHue(d, 300, 252, Hue::red, "cut 75");
  expectAt(d, 304, 252, bg, "beside cut 75");
  expectAt(d, 300, 236, bg, "above cut 75");
  expectAt(d, 396, 255, bg, "no cut past the range");
}

}  // namespace
}  // namespace tulvo::render
