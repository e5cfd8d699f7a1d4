#include "internal/audio/listen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/audio/listen_parts.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"

namespace tulvo::audio {
namespace {

using std::numbers::pi;

// Seconds of an aevalsrc expression as FFmpeg makes it, mono at HearRate.
std::vector<double> sound(const std::string& expr, double seconds) {
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                            {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                             fmt::format("aevalsrc={}:s={}:d={}", expr, HearRate, seconds), "-ac",
                             "1", "-f", "f32le", "-"});
  EXPECT_TRUE(ran.status) << ran.output;
  std::vector<double> x(ran.output.size() / 4);
  for (size_t i = 0; i < x.size(); ++i) {
    float v;
    std::memcpy(&v, ran.output.data() + 4 * i, 4);
    x[i] = v;
  }
  return x;
}

TEST(Fft, IsTheDiscreteFourierTransform) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> value(-1, 1);
  for (size_t n : {1, 2, 8, 1024}) {
    std::vector<std::complex<double>> a(n);
    for (auto& v : a) v = {value(gen), value(gen)};
    std::vector<std::complex<double>> got = a;
    fft(got);
    for (size_t k = 0; k < n; ++k) {
      std::complex<double> want;
      for (size_t j = 0; j < n; ++j)
        want += a[j] * std::polar(1.0, -2 * pi * double(j * k) / double(n));
      ASSERT_LT(std::abs(got[k] - want), 1e-9) << n << " points, bin " << k;
    }
  }
}

TEST(Fft, TwoRealFramesAtOnceSplitIntoTheirOwnPowers) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> value(-1, 1);
  const size_t n = 1024;
  std::vector<std::complex<double>> a(n), b(n), both(n);
  for (size_t i = 0; i < n; ++i) {
    a[i] = value(gen);
    b[i] = value(gen);
    both[i] = {a[i].real(), b[i].real()};
  }
  fft(a);
  fft(b);
  fft(both);
  std::vector<double> powA(n / 2), powB(n / 2);
  splitPowers(both, powA.data(), powB.data());
  for (size_t j = 1; j < n / 2; ++j) {
    ASSERT_NEAR(powA[j], std::norm(a[j]), 1e-9 * (1 + std::norm(a[j]))) << j;
    ASSERT_NEAR(powB[j], std::norm(b[j]), 1e-9 * (1 + std::norm(b[j]))) << j;
  }
}

// A minute of 5 ms bursts of 2 kHz every half second from `start`, every
// fourth one louder.
struct ClickTrack {
  static constexpr double kStart = 0.011;
  std::vector<double> x = sound(
      fmt::format("gte(t\\,{0})*(0.3+0.5*lt(mod(t-{0}\\,2)\\,0.1))*lt(mod(t-{0}\\,0.5)\\,0.005)*"
                  "sin(2*PI*2000*t)",
                  kStart),
      60);
  // Milliseconds from the frame at fps to the nearest click, every `every` s.
  static double offClick(int64_t frame, double fps, double every = 0.5) {
    const double t = double(frame) / fps - kStart;
    return 1000 * (t - std::round(t / every) * every);
  }
};

TEST(Listen, FindsTheTempoBeatsAndBarsOfAClickTrack) {
  const ClickTrack clicks;
  const Hearing h = Listen(clicks.x, 0, 1000);
  // Half a second is 21.53 hops: the tempo is finer than a whole hop.
  EXPECT_NEAR(h.bpm, 120, 1);
  EXPECT_NEAR(h.beat_frames, 60000 / h.bpm, 0.5);
  EXPECT_EQ(h.tempo_sure, 1);
  // The grid follows the clicks for the whole minute.
  ASSERT_GE(h.beats.size(), 118u);
  for (int64_t beat : h.beats) ASSERT_LE(std::abs(ClickTrack::offClick(beat, 1000)), 20) << beat;
  ASSERT_GE(h.bars.size(), 29u);
  for (int64_t bar : h.bars) ASSERT_LE(std::abs(ClickTrack::offClick(bar, 1000, 2)), 20) << bar;
  // More than 80 onsets keep the strongest, in order: from the whole
  // minute, most of the loud clicks among them.
  ASSERT_TRUE(h.hits);
  ASSERT_EQ(h.hits->size(), 80u);
  EXPECT_TRUE(std::is_sorted(h.hits->begin(), h.hits->end(),
                             [](const Hit& a, const Hit& b) { return a.frame < b.frame; }));
  int loud = 0;
  for (const Hit& hit : *h.hits) {
    EXPECT_LE(std::abs(ClickTrack::offClick(hit.frame, 1000)), 20) << hit.frame;
    if (std::abs(ClickTrack::offClick(hit.frame, 1000, 2)) <= 20) ++loud;
  }
  EXPECT_GE(loud, 25);
  EXPECT_GT(h.hits->back().frame, 50000);
  EXPECT_TRUE(h.sections.empty()) << "the same bar throughout";
  for (const Join& j : h.joins) EXPECT_GT(j.score, 0.8);

  // Heard 3 s into its source at 25 fps: frames count from the source's
  // start, within a frame of a kept hearing's brought to that rate.
  const Hearing at25 = Listen(clicks.x, 3, 25);
  EXPECT_EQ(at25.fps, 25);
  EXPECT_EQ(at25.from_s, 3);
  EXPECT_NEAR(at25.to_s, 63, 1e-9);
  EXPECT_EQ(at25.bpm, h.bpm);
  const Hearing kept = h.At(25);
  ASSERT_EQ(at25.beats.size(), kept.beats.size());
  for (size_t i = 0; i < at25.beats.size(); ++i)
    EXPECT_NEAR(at25.beats[i], kept.beats[i] + 75, 1) << i;
}

// An aevalsrc expression of 55 Hz kicks at bpm, each dying away within its
// beat.
std::string kicks(double bpm) {
  return fmt::format("0.6*sin(2*PI*55*mod(t\\,{0:.9f}))*exp(-25*mod(t\\,{0:.9f}))", 60 / bpm);
}

TEST(Listen, ASteadyBeatIsHeardWithinABeatAMinute) {
  struct Case {
    const char* what;
    std::string expr;
    double seconds, beat;  // the kicks' tempo
    double bpm;            // the tempo heard
  } cases[] = {
      {"75", kicks(75), 30, 75, 75},
      {"90", kicks(90), 30, 90, 90},
      {"100", kicks(100), 30, 100, 100},
      {"128", kicks(128), 30, 128, 128},
      {"140", kicks(140), 30, 140, 140},
      {"160", kicks(160), 30, 160, 160},
      {"120 for four seconds", kicks(120), 4, 120, 120},
      // Noise bursts on every half beat, louder in the flux than the kicks:
      // the beat is still the kicks'.
      {"90 with eighths", kicks(90) + "+0.5*(random(0)-0.5)*exp(-80*mod(t\\,0.333333333))", 30, 90,
       90},
      // Past about 170 the lean towards 120 hears every other kick.
      {"174", kicks(174), 30, 174, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Hearing h = Listen(sound(c.expr, c.seconds), 0, 1000);
    EXPECT_NEAR(h.bpm, c.bpm, 1);
    EXPECT_GE(h.tempo_sure, 0.9);
    EXPECT_NEAR(h.beat_frames, 60000 / h.bpm, 1);
    // The grid stays on the kicks to the end.
    ASSERT_GE(double(h.beats.size()), c.seconds * c.bpm / 60 - 2);
    const double every = 60000 / c.beat;
    for (int64_t beat : h.beats) {
      const double off = std::remainder(double(beat), every);
      ASSERT_LE(std::abs(off), 25) << beat;
    }
  }
}

TEST(Listen, ASteadySoundHasNoTempo) {
  struct Case {
    const char* what;
    std::string expr;
    bool hits;
  } cases[] = {
      {"a 440 Hz tone", "0.5*sin(2*PI*440*t)", false},
      {"a chord", "0.2*(sin(2*PI*261.6*t)+sin(2*PI*329.6*t)+sin(2*PI*392*t)+sin(2*PI*523.2*t))",
       false},
      // Noise has onsets, but at random.
      {"white noise", "0.3*(random(0)-0.5)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Hearing h = Listen(sound(c.expr, 20), 0, 25);
    EXPECT_EQ(h.bpm, 0);
    EXPECT_EQ(h.tempo_sure, 0);
    EXPECT_EQ(h.beat_frames, 0);
    EXPECT_TRUE(h.beats.empty() && h.bars.empty());
    EXPECT_EQ(bool(h.hits), c.hits);
    EXPECT_EQ(h.loudness_db.size(), 40u);
    const std::string json = jsonform::toJSON(h);
    EXPECT_EQ(json.find("bpm"), std::string::npos) << json;
    EXPECT_EQ(json.find("tempo_sure\":"), std::string::npos) << json;
  }
}

TEST(Listen, AStretchUnderMinus40dBIsQuiet) {
  // Two seconds of a -23 dB tone, half a second at the level asked, then the
  // tone again, heard 10 s into its source.
  struct Case {
    double db;
    std::vector<std::array<int64_t, 2>> quiet;
  } cases[] = {{-45, {{12000, 12500}}}, {-35, {}}};
  for (const Case& c : cases) {
    const double quiet = std::pow(10, c.db / 20) * std::sqrt(2);
    const std::vector<double> x =
        sound(fmt::format("if(between(t\\,2\\,2.5)\\,{}\\,0.1)*sin(2*PI*1000*t)", quiet), 4);
    const Hearing h = Listen(x, 10, 1000);
    ASSERT_EQ(h.loudness_db.size(), 8u);
    EXPECT_NEAR(h.loudness_db[4], c.db, 0.3);
    EXPECT_NEAR(h.loudness_db[0], -23, 0.3);
    EXPECT_EQ(h.quiet, c.quiet) << c.db;
  }
}

TEST(Listen, ShortOrSilentSoundHasNoTempo) {
  struct Case {
    const char* what;
    std::vector<double> x;
    std::optional<size_t> hits;
    std::vector<double> loudness;
    std::vector<std::array<int64_t, 2>> quiet;
  } cases[] = {
      // 3 s from 1.5 s at 25 fps: 37.5 and 112.5 round away from zero.
      {"silence",
       std::vector<double>(3 * HearRate),
       std::nullopt,
       std::vector<double>(6, -100),
       {{38, 113}}},
      {"shorter than a window", std::vector<double>(1000), std::nullopt, {-100}, {{38, 39}}},
      {"4096 samples of clicks",
       sound("lt(mod(t\\,0.06)\\,0.002)", 4096.0 / HearRate),
       1,
       {-13.6},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Hearing h = Listen(c.x, 1.5, 25);
    EXPECT_EQ(h.hits ? std::optional(h.hits->size()) : std::nullopt, c.hits);
    EXPECT_EQ(h.bpm, 0);
    EXPECT_TRUE(h.beats.empty() && h.bars.empty() && h.sections.empty() && h.joins.empty());
    ASSERT_EQ(h.loudness_db.size(), c.loudness.size());
    for (size_t i = 0; i < c.loudness.size(); ++i)
      EXPECT_NEAR(h.loudness_db[i], c.loudness[i], 0.5);
    EXPECT_EQ(h.quiet, c.quiet);
    EXPECT_EQ(h.note, HearingNote(25));
  }
  EXPECT_NE(jsonform::toJSON(Listen(std::vector<double>(4096), 0, 25)).find(R"("hits":null)"),
            std::string::npos);
}

// Ten one-second bars of a tone at 1000 fps: the first five at 440 Hz, the
// rest as the case says.
std::vector<double> tenBars(double hz, double gain) {
  std::vector<double> x(size_t(10 * HearRate));
  for (size_t i = 0; i < x.size(); ++i) {
    const bool second = i >= size_t(5 * HearRate);
    x[i] = (second ? gain : 0.3) * std::sin(2 * pi * (second ? hz : 440) * double(i) / HearRate);
  }
  return x;
}

TEST(Form, FindsWhereTheMusicChangesAndJoinsWithin) {
  std::vector<int64_t> downs;
  for (int64_t b = 0; b <= 10; ++b) downs.push_back(b * 1000);
  // A new pitch changes the likeness of the bars either side of the turn,
  // so the bars before and after it start sections; a drop of 6 dB at the
  // same pitch changes only the turn.
  const Form pitch = form(tenBars(311, 0.3), downs, 0, 1000);
  EXPECT_EQ(pitch.sections, (std::vector<int64_t>{4000, 6000}));
  const Form drop = form(tenBars(440, 0.15), downs, 0, 1000);
  EXPECT_EQ(drop.sections, (std::vector<int64_t>{5000}));

  // The section's own join comes first, the others follow by score; no
  // bar is joined into twice.
  ASSERT_FALSE(pitch.joins.empty());
  EXPECT_EQ(pitch.joins[0], (Join{.from = 1000, .to = 4000, .skips_bars = 3, .score = 0.97}));
  EXPECT_LE(pitch.joins.size(), 20u);
  std::vector<int64_t> tos;
  for (const Join& j : pitch.joins) {
    EXPECT_GT(j.score, 0.8);
    EXPECT_GE(j.skips_bars, 2);
    tos.push_back(j.to);
  }
  std::sort(tos.begin(), tos.end());
  EXPECT_EQ(std::adjacent_find(tos.begin(), tos.end()), tos.end());
  EXPECT_TRUE(std::is_sorted(pitch.joins.begin() + 1, pitch.joins.end(),
                             [](const Join& a, const Join& b) { return a.score > b.score; }));

  // Six downbeats (five bars) have no form.
  downs.resize(6);
  const Form few = form(tenBars(311, 0.3), downs, 0, 1000);
  EXPECT_TRUE(few.sections.empty() && few.joins.empty());
}

}  // namespace
}  // namespace tulvo::audio
