#include "internal/audio/sfx_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tulvo::audio {
namespace {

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
  return std::sqrt(sum / (2.0 * double(s.left.size())));
}

// A sine of the amplitude in both channels.
Stereo sine(int64_t n, double hz, double amp) {
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i)
    s.left[size_t(i)] = s.right[size_t(i)] = amp * std::sin(2 * std::numbers::pi * hz * timeOf(i));
  return s;
}

TEST(Noise, IsTheSeededXorshiftWithinOne) {
  Noise a(1), b(1), c(2);
  // One step of 13, 7, 17 from 1, by hand.
  uint64_t s = 1;
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  EXPECT_EQ(a.next(), double(s >> 11) * 0x1p-53 * 2 - 1);
  b.next();
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const double x = a.next();
    EXPECT_EQ(x, b.next());
    EXPECT_GE(x, -1);
    EXPECT_LT(x, 1);
    differs |= x != c.next();
  }
  EXPECT_TRUE(differs);
}

TEST(Biquad, PassesWhatItsKindPasses) {
  // After settling: a low-pass keeps a steady level, a high-pass drops it,
  // a band-pass keeps its own frequency at 0 dB and drops a far one.
  struct Case {
    Pass kind;
    double cutoff, hz, gain;
  } cases[] = {
      {Pass::lp, 500, 0, 1},     {Pass::hp, 500, 0, 0},     {Pass::bp, 1000, 1000, 1},
      {Pass::bp, 1000, 20, 0.0}, {Pass::lp, 500, 15000, 0}, {Pass::hp, 500, 15000, 1},
  };
  for (const Case& c : cases) {
    Biquad f(c.kind, c.cutoff, 0.7);
    double peak = 0;
    for (int64_t i = 0; i < 96000; ++i) {
      const double x = c.hz == 0 ? 1 : std::sin(2 * std::numbers::pi * c.hz * timeOf(i));
      const double y = f.run(x);
      if (i >= 48000) peak = std::max(peak, std::abs(y));
    }
    EXPECT_NEAR(peak, c.gain, 0.03) << int(c.kind) << " " << c.cutoff << " at " << c.hz;
  }
}

TEST(Biquad, KeepsItsStateWhenTheCutoffMoves) {
  Biquad moved(Pass::lp, 800, 0.7), fresh(Pass::lp, 800, 0.7);
  for (int i = 0; i < 100; ++i) moved.run(1);
  moved.set(Pass::lp, 800, 0.7);
  // Its history carries on: a settled filter answers the steady level.
  EXPECT_NEAR(moved.run(1), 1, 0.01);
  EXPECT_LT(fresh.run(1), 0.1);
}

TEST(Shapes, BellSoftAndAttack) {
  EXPECT_DOUBLE_EQ(bell(0, 0.25, 2, 1), 0);
  EXPECT_DOUBLE_EQ(bell(0.125, 0.25, 2, 1), 0.25);
  EXPECT_DOUBLE_EQ(bell(0.25, 0.25, 2, 1), 1);
  EXPECT_DOUBLE_EQ(bell(0.625, 0.25, 2, 1), 0.5);
  EXPECT_DOUBLE_EQ(bell(1.5, 0.25, 2, 1), 0);
  EXPECT_DOUBLE_EQ(soft(1, 3), 1);
  EXPECT_DOUBLE_EQ(soft(-1, 3), -1);
  EXPECT_GT(soft(0.5, 3), 0.5);
  EXPECT_DOUBLE_EQ(att(0.005, 0.01), 0.5);
  EXPECT_DOUBLE_EQ(att(0.5, 0.01), 1);
  EXPECT_EQ(samples(0.05), 2400);
  EXPECT_EQ(samples(1.0 / 96000), 0);
}

TEST(Oscillators, AdvanceBeforeTheirValue) {
  Sine s;
  EXPECT_DOUBLE_EQ(s.next(12000), 1);  // a quarter turn in
  EXPECT_NEAR(s.next(12000), 0, 1e-12);
  Saw w;
  EXPECT_DOUBLE_EQ(w.next(12000), -0.5);
  EXPECT_DOUBLE_EQ(w.next(12000), 0);
  EXPECT_DOUBLE_EQ(w.next(12000), 0.5);
  EXPECT_DOUBLE_EQ(w.next(12000), -1);  // wrapped
}

TEST(Finish, PeaksAtMinusOneUnlessTheRMSWouldPassMinusTwelve) {
  struct Case {
    const char* name;
    Stereo in;
    bool byPeak;
  } cases[] = {
      // A sine's RMS is 3 dB under its peak: the RMS bound wins.
      {"sine", sine(4800, 440, 0.3), false},
      // One click in silence: the peak bound wins.
      {"click",
       [] {
         Stereo s = silence(4800);
         s.left[100] = 0.2;
         return s;
       }(),
       true},
  };
  for (Case& c : cases) {
    finish(c.in);
    if (c.byPeak) {
      EXPECT_NEAR(peakOf(c.in), std::pow(10, -1.0 / 20), 1e-12) << c.name;
      EXPECT_LT(rmsOf(c.in), std::pow(10, -12.0 / 20)) << c.name;
    } else {
      EXPECT_NEAR(rmsOf(c.in), std::pow(10, -12.0 / 20), 0.01) << c.name;
      EXPECT_LT(peakOf(c.in), std::pow(10, -1.0 / 20)) << c.name;
    }
    EXPECT_EQ(c.in.left.back(), 0) << c.name;
    EXPECT_EQ(c.in.right.back(), 0) << c.name;
  }
}

TEST(Finish, FadesTheLastFourMillisecondsOnly) {
  Stereo s = silence(1000);
  std::fill(s.left.begin(), s.left.end(), 0.5);
  std::fill(s.right.begin(), s.right.end(), -0.5);
  finish(s);
  const double level = s.left[0];
  EXPECT_EQ(s.left[1000 - 193], level);
  EXPECT_DOUBLE_EQ(s.left[1000 - 192], level * 191 / 192);
  EXPECT_DOUBLE_EQ(s.right[1000 - 96], -level * 95 / 192);
  EXPECT_EQ(s.left[999], 0);
}

TEST(Finish, LeavesSilenceSilentAndCopesWithNothing) {
  Stereo s = silence(500);
  finish(s);
  EXPECT_EQ(peakOf(s), 0);
  for (double v : s.left) EXPECT_FALSE(std::isnan(v));
  Stereo none;
  finish(none);
  EXPECT_TRUE(none.left.empty());
}

TEST(Verb, AddsATailAndKeepsTheDrySound) {
  Stereo s = silence(20000);
  s.left[0] = s.right[0] = 1;
  verb(s, 1, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(s.left[0], 0.75);  // 1 − 0.5 · wet of the dry sound
  // The first echo comes with the shortest comb, through the all-passes.
  double tailL = 0, tailR = 0;
  for (size_t i = 1; i < 20000; ++i) tailL += std::abs(s.left[i]), tailR += std::abs(s.right[i]);
  EXPECT_GT(tailL, 0.01);
  EXPECT_GT(tailR, 0.01);
  // Each channel has its own delays.
  EXPECT_NE(s.left, s.right);
  // Nothing reaches the right channel from a sound on the left alone.
  Stereo l = silence(20000);
  l.left[0] = 1;
  verb(l, 0.3, 0.3, 0.12);
  for (double v : l.right) EXPECT_EQ(v, 0);
}

TEST(Tone, SumsItsPartialsUnderTheEnvelope) {
  Stereo s = tone(
      0.01, [](double) { return 12000.0; }, [](double) { return 0.5; }, {1, 2});
  ASSERT_EQ(s.left.size(), 480u);
  // Sample 0: the first partial a quarter turn in (1), the second half a
  // turn (0, at half level).
  EXPECT_NEAR(s.left[0], 0.5, 1e-12);
  EXPECT_EQ(s.left, s.right);
  // No partials is the fundamental alone.
  Stereo plain = tone(
      0.001, [](double) { return 1100.0; }, [](double) { return 1.0; }, {});
  EXPECT_DOUBLE_EQ(plain.left[0], std::sin(2 * std::numbers::pi * 1100 / 48000));
  EXPECT_GT(std::abs(plain.left.back()), 0.5);  // tone is not finished
}

}  // namespace
}  // namespace tulvo::audio
