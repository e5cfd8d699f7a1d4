/*
 * Checks the sound generators with one table-driven test and two focused ones. The table pairs a
 * maker with its expected length; its test checks length, repeatability, level and a silent last
 * frame, then writes a WAV file and has sox read it back, so sox must be installed. The other two
 * check that Glitch follows its seed and that Whoosh moves across the channels as its pan asks.
 */
#include "internal/audio/sfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <stop_token>
#include <string>

#include "internal/audio/wav.h"
#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audio {
namespace {

struct Generator {
  const char* name;
  std::function<Stereo()> make;
  double secs;
  // Whether the end's fade lies over its loudest moment (a hit played
  // backwards), so its peak may stay under -1 dBFS.
  bool fadesItsPeak = false;
};

const Generator kGenerators[] = {
    {"Whoosh", [] { return Whoosh(0.6, 0.32, 350, 2600, 1); }, 0.6},
    {"WhooshHit", WhooshHit, 1.5},
    {"Impact", [] { return Impact(3, 2.2); }, 3},
    {"SubDrop", SubDrop, 2.2},
    {"Boom", Boom, 3.2},
    {"Kick808", Kick808, 1.6},
    {"Braam", Braam, 3.4},
    {"Riser", [] { return Riser(2); }, 2},
    {"ReverseSwell", ReverseSwell, 1.5, true},
    {"Pop", Pop, 0.16},
    {"Click", Click, 0.05},
    {"Tick", Tick, 0.08},
    {"Ding", Ding, 1.8},
    {"Keystroke", Keystroke, 0.07},
    {"Glitch", [] { return Glitch(0.55, 11); }, 0.55},
    {"Static", Static, 1},
    {"Zap", Zap, 0.45},
    {"Shutter", Shutter, 0.25},
    {"Clap", Clap, 0.35},
    {"Heartbeat", Heartbeat, 1.3},
    {"Rumble", Rumble, 6},
};

double peakOf(const Stereo& s) {
  double p = 0;
  for (const auto* ch : {&s.left, &s.right})
    for (double v : *ch) p = std::max(p, std::abs(v));
  return p;
}

double rmsOf(const Stereo& s) {
  double sum = 0;
  for (const auto* ch : {&s.left, &s.right})
    for (double v : *ch) sum += v * v;
  // Both channels count, hence twice the frames. They must be equally long and not empty, since no
  // frames would give 0/0.
  return std::sqrt(sum / (2.0 * double(s.left.size())));
}

// About 0.891 of full scale, and 0.251 for the RMS limit below. The numerator must stay a double:
// -1 / 20 in integers is 0.
const double kPeak = std::pow(10, -1.0 / 20);
const double kRMS = std::pow(10, -12.0 / 20);

TEST(Generators, AreFinishedTheSameEveryTimeAndReadAs48kHzStereo) {
  testdir::TempDir tmp;
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    const Stereo s = g.make();
    const size_t n = size_t(samples(g.secs));
    ASSERT_EQ(s.left.size(), n);
    ASSERT_EQ(s.right.size(), n);

    const std::string wav = WavOf(s.left, s.right);
    // Renders the sound twice more and takes left from one run and right from the other, so both
    // runs must match the first.
    const std::string again = WavOf(g.make().left, g.make().right);
    EXPECT_EQ(std::hash<std::string>{}(wav), std::hash<std::string>{}(again));
    // Equal hashes alone would not prove equal bytes. EXPECT_EQ on the strings would print the
    // binary data on failure.
    EXPECT_TRUE(wav == again);

    // The level: -1 dBFS at the peak unless the RMS would pass -12 dBFS
    // (measured after the fade, which takes a little off).
    const double peak = peakOf(s), rms = rmsOf(s);
    EXPECT_LE(peak, kPeak + 1e-12);
    EXPECT_LE(rms, kRMS + 1e-12);
    if (!g.fadesItsPeak) {
      EXPECT_TRUE(std::abs(peak - kPeak) < 1e-9 || std::abs(rms - kRMS) < 2e-3)
          << "peak " << peak << " rms " << rms;
    }
    EXPECT_GT(rms, 0.01);
    EXPECT_EQ(s.left.back(), 0);
    EXPECT_EQ(s.right.back(), 0);

    const std::string path = tmp / (std::string(g.name) + ".wav");
    // The temporary stream is destroyed at the semicolon, which closes the file before sox opens
    // it.
    std::ofstream(path, std::ios::binary) << wav;
    auto rate = osproc::Output(std::stop_token(), osproc::ProbeTime, "sox", {"--i", "-r", path});
    ASSERT_TRUE(rate.status) << rate.output;
    EXPECT_EQ(textfmt::TrimSpace(rate.output), "48000");
    auto channels =
        osproc::Output(std::stop_token(), osproc::ProbeTime, "sox", {"--i", "-c", path});
    EXPECT_EQ(textfmt::TrimSpace(channels.output), "2");
    auto frames = osproc::Output(std::stop_token(), osproc::ProbeTime, "sox", {"--i", "-s", path});
    EXPECT_EQ(textfmt::TrimSpace(frames.output), std::to_string(n));
  }
}

TEST(Generators, GlitchIsAnotherSoundForAnotherSeed) {
  const Stereo a = Glitch(0.2, 23), b = Glitch(0.2, 24);
  ASSERT_EQ(a.left.size(), b.left.size());
  EXPECT_NE(a.left, b.left);
  // Repeating seed 23 shows that the difference comes from the seed and not from state kept
  // between calls.
  EXPECT_EQ(Glitch(0.2, 23).left, a.left);
}

// The share of a stretch's energy in the left channel.
double leftShare(const Stereo& s, size_t from, size_t to) {
  // A steady 0.6 on the left and 0.8 on the right give 0.36 / (0.36 + 0.64) = 0.36. The stretch
  // must not be silent, or the share is 0/0.
  double l = 0, r = 0;
  for (size_t i = from; i < to; ++i) l += s.left[i] * s.left[i], r += s.right[i] * s.right[i];
  return l / (l + r);
}

TEST(Generators, WhooshTravelsAsItsPanSays) {
  // Secs, peak at half way: the first and last fifths on either side.
  struct Case {
    double pan;
    bool startsLeft, endsLeft;
  } cases[] = {{1, true, false}, {-1, false, true}};
  for (const Case& c : cases) {
    // With pan 1 the position one fifth in is tanh(-1.8) / 2 + 0.5, about 0.03, so the opening
    // fifth lies almost wholly on the left before the reverb.
    const Stereo s = Whoosh(1, 0.5, 300, 2400, c.pan);
    const size_t n = s.left.size();
    EXPECT_EQ(leftShare(s, 0, n / 5) > 0.5, c.startsLeft) << c.pan;
    EXPECT_EQ(leftShare(s, 4 * n / 5, n) > 0.5, c.endsLeft) << c.pan;
  }
  // Centred: the two noise sources differ but carry the same weight
  // throughout.
  const Stereo centred = Whoosh(1, 0.5, 300, 2400, 0);
  const size_t n = centred.left.size();
  // The tolerance is wide because two different noises have only roughly equal energy over a fifth
  // of a second.
  EXPECT_NEAR(leftShare(centred, 0, n / 5), 0.5, 0.1);
  EXPECT_NEAR(leftShare(centred, 4 * n / 5, n), 0.5, 0.1);
  EXPECT_NE(centred.left, centred.right);
}

}  // namespace
}  // namespace tulvo::audio
