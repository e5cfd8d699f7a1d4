/*
 * Tests the filter chains in two ways. The first test compares exact texts, which pins defaults,
 * rounding and the trailing commas. The second hands each kind's chain to the real ffmpeg program,
 * which must be installed, because a text can match what is expected here and still be refused
 * there.
 */
#include "internal/audio/afx_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/osproc/run.h"

namespace tulvo::audio {
namespace {

using engine::AudioFX;

TEST(AfxChain, TextsOfTheKindsWithTheirDefaults) {
  struct Case {
    std::string name;
    std::vector<AudioFX> list;
    std::string want;
  };
  // Fields a case doesn't name keep the initial values of AudioFX, and this is how the defaults
  // get tested. The limiter's closing "-0dB" is a gain of 0 with its sign turned. The reverb's
  // last tap is 211 * 1.25 = 263.75, written 264, and its decay is 0.225 * 0.72^5 = 0.044. Makeup
  // of 20 dB comes out as the factor 10.
  const std::vector<Case> cases = {
      {"empty", {}, ""},
      {"eq", {{.kind = "eq", .freq = 1000, .gain = 3}}, "equalizer=f=1000:t=q:w=1:g=3,"},
      {"unknown kinds add nothing",
       {{.kind = "highpass", .freq = 80}, {.kind = "flanger", .freq = 3}},
       "highpass=f=80,"},
      {"compressor",
       {{.kind = "compressor"}},
       "acompressor=threshold=-18dB:ratio=3:attack=10:release=120:makeup=1,"},
      {"compressor makeup",
       {{.kind = "compressor", .threshold = -30, .ratio = 2.5, .makeup = 20}},
       "acompressor=threshold=-30dB:ratio=2.5:attack=10:release=120:makeup=10,"},
      {"limiter",
       {{.kind = "limiter"}},
       "volume=0dB,alimiter=limit=0.8912509381337456:level=0,volume=-0dB,"},
      {"limiter below -24 dB",
       {{.kind = "limiter", .threshold = -30}},
       "volume=6dB,alimiter=limit=0.06309573444801933:level=0,volume=-6dB,"},
      {"gate", {{.kind = "gate"}}, "agate=threshold=0.01:ratio=4,"},
      {"deess and denoise",
       {{.kind = "deess"}, {.kind = "denoise", .amount = 0.2}},
       "deesser=i=0.5,afftdn=nr=12,"},
      {"normalize", {{.kind = "normalize"}}, "loudnorm=I=-16:TP=-1:LRA=11,aresample=48000,"},
      {"pitch down",
       {{.kind = "pitch", .semitones = -3}},
       "asetrate=40363.028,aresample=48000,atempo=1.189207,"},
      {"pitch none", {{.kind = "pitch"}}, "asetrate=48000.000,aresample=48000,atempo=1.000000,"},
      {"reverb",
       {{.kind = "reverb"}},
       "aecho=1:1:39|59|89|126|186|264:0.225|0.162|0.117|0.084|0.060|0.044,"},
      {"delay",
       {{.kind = "delay", .feedback = 0.5}},
       "aecho=1:1:250|500|750|1000:0.400|0.200|0.100|0.050,"},
      {"delay without feedback", {{.kind = "delay"}}, "aecho=1:1:250:0.400,"},
      {"delay that fades out",
       {{.kind = "delay", .mix = 0.05, .ms = 100, .feedback = 0.3}},
       "aecho=1:1:100|200:0.050|0.015,"},
      // Too quiet for one echo: no filter, as aecho refuses empty lists.
      {"quiet delay",
       {{.kind = "delay", .mix = 0.01, .feedback = 0.5}, {.kind = "lowpass", .freq = 5000}},
       "lowpass=f=5000,"},
      {"negative delay", {{.kind = "delay", .mix = -0.4}}, ""},
  };
  for (const auto& c : cases) {
    // Names the case in a failure, as all of them share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AfxChain(c.list), c.want);
  }
}

// Every kind at its defaults and at other settings the edits allow is a
// chain FFmpeg runs.
TEST(AfxChain, FFmpegTakesEveryKind) {
  // Each pair has the kind with few or no fields set, then with settings far from those. The
  // second pitch is two octaves up, which needs a tempo of 0.25 and so two atempo filters. The
  // second limiter raises the sound by 36 dB before limiting. The second delay keeps all four
  // echoes, the last at 40000 ms.
  const std::vector<std::pair<AudioFX, AudioFX>> kinds = {
      {{.kind = "eq", .freq = 1000}, {.kind = "eq", .freq = 80, .gain = -12, .q = 0.3}},
      {{.kind = "highpass", .freq = 80}, {.kind = "highpass", .freq = 12000}},
      {{.kind = "lowpass", .freq = 5000}, {.kind = "lowpass", .freq = 10}},
      {{.kind = "compressor"},
       {.kind = "compressor",
        .threshold = -60,
        .ratio = 20,
        .attack = 0.01,
        .release = 9000,
        .makeup = 36}},
      {{.kind = "limiter"}, {.kind = "limiter", .threshold = -60}},
      {{.kind = "gate"}, {.kind = "gate", .threshold = -6, .ratio = 9000}},
      {{.kind = "deess"}, {.kind = "deess", .amount = 1}},
      {{.kind = "denoise"}, {.kind = "denoise", .amount = 1}},
      {{.kind = "normalize"}, {.kind = "normalize", .target = -5}},
      {{.kind = "pitch", .semitones = -3}, {.kind = "pitch", .semitones = 24}},
      {{.kind = "reverb"}, {.kind = "reverb", .size = 1, .mix = 1}},
      {{.kind = "delay"}, {.kind = "delay", .mix = 0.02, .ms = 10000, .feedback = 0.99}},
  };
  for (const auto& [first, second] : kinds)
    for (const AudioFX& fx : {first, second}) {
      std::string chain = AfxChain({fx});
      SCOPED_TRACE(chain);
      // Has to end the test here if it fails, since back() and pop_back() below need a chain that
      // isn't empty.
      ASSERT_FALSE(chain.empty());
      ASSERT_EQ(chain.back(), ',');
      // The chain stands alone in -af, where a comma at the end would announce a filter that isn't
      // there.
      chain.pop_back();
      // Stereo in and out, as in the mix: this FFmpeg can't choose a layout
      // after loudnorm's resampling when the output's is left open.
      auto ran = osproc::CombinedOutput(
          {}, osproc::ProbeTime, "ffmpeg",
          {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
           "aevalsrc=sin(2*PI*1000*t)|sin(2*PI*1000*t):s=48000:d=0.5:c=stereo", "-af", chain, "-ac",
           "2", "-f", "null", "-"});
      EXPECT_TRUE(ran.status) << ran.output;
      // With "-v error" ffmpeg prints only errors, so any output is a complaint, even when the run
      // ends with success.
      EXPECT_EQ(ran.output, "");
    }
}

}  // namespace
}  // namespace tulvo::audio
