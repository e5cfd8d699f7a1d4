/*
 * Checks the choice of a loudness filter twice: on made-up meter output, and on real FFmpeg runs.
 * The first test feeds text from firstPass to LoudnessStep and needs no FFmpeg. The second
 * measures a tone with MeasureMix, applies the returned step in loudnessAfter and measures again,
 * so it checks the sound and not just the filter's text.
 */
#include "internal/server/jobs/loudness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/deliver/r128.h"
#include "internal/osproc/run.h"

namespace tulvo::jobs {
namespace {

// Builds output in the order of a real run, the ebur128 summary and then loudnorm's object. The
// meter's loudness and loudnorm's input_i are separate arguments, so that a case can make the two
// disagree.
std::string firstPass(double I, double peak, std::string inputI) {
  return fmt::format(
      "[Parsed_ebur128_0 @ 0x1] Summary:\n  Integrated loudness:\n    I: {:.1f} LUFS\n"
      "  True peak:\n    Peak: {:.1f} dBFS\n[Parsed_loudnorm_1 @ 0x2] \n{{\n"
      "\t\"input_i\" : \"{}\",\n\t\"input_tp\" : \"-5.00\",\n\t\"input_lra\" : \"1.00\",\n"
      "\t\"input_thresh\" : \"-30.00\",\n\t\"output_i\" : \"-14.00\",\n"
      "\t\"target_offset\" : \"0.10\"\n}}\n",
      I, peak, inputI);
}

TEST(LoudnessStep, GainWhenThePeakAllowsElseLoudnormElseNothing) {
  struct Case {
    std::string name, out;
    std::string want;  // the filter, or the error's words after "!"
  };
  // Each case runs with target -14 and ceiling -2. A peak of -5 raised by 6 dB would reach 1, so
  // loudnorm is chosen. With an input_i of -9 the corrected target would be -14 - 9 + 20 = -3,
  // which is held at -5.
  const std::vector<Case> cases = {
      {"room under the ceiling", firstPass(-20, -9, "-20.00"), "volume=6.000dB"},
      {"peak too high", firstPass(-20, -5, "-20.50"),
       "loudnorm=I=-14.50:TP=-2:LRA=11:linear=true:measured_I=-20.50:measured_TP=-5.00:"
       "measured_LRA=1.00:measured_thresh=-30.00:offset=0.10"},
      {"target held at -5", firstPass(-20, -5, "-9.00"), "loudnorm=I=-5.00:TP=-2:"},
      {"silence", firstPass(-70, -70, "-inf"), ""},
      {"no answer", "Summary:\n I: -20.0 LUFS\n", "!measuring the mix said nothing"},
      {"a broken answer", "{\"input_i\": ", "![json.exception.parse_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = LoudnessStep(c.out, -14, -2);
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().message().starts_with(c.want.substr(1))) << got.error().message();
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_TRUE(got->starts_with(c.want)) << *got;
      // An empty want is a prefix of any text, so the check above would pass on its own for
      // silence.
      EXPECT_EQ(c.want.empty(), got->empty()) << *got;
    }
  }
}

// The mix's integrated loudness after the step, as the render would add it.
double loudnessAfter(const picture::SoundInputs& g, const std::string& step) {
  std::vector<std::string> args = {"-nostdin", "-hide_banner", "-f", "lavfi",
                                   "-t",       "0.04",         "-i", "color=black:s=16x16"};
  args.insert(args.end(), g.inputs.begin(), g.inputs.end());
  // The step goes after "[aout]" as in a render. The sound is brought to 48 kHz before the meter,
  // since loudnorm can change the sample rate.
  args.insert(args.end(), {"-filter_complex",
                           g.graph + ";[aout]" + step +
                               ",aresample=48000[aln];[aln]ebur128=peak=true:framelog=verbose[m]",
                           "-map", "[m]", "-f", "null", "-"});
  auto ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", args);
  EXPECT_TRUE(ran.status) << ran.output;
  const deliver::R128 m = deliver::R128Summary(ran.output);
  EXPECT_TRUE(m.ok) << ran.output;
  return m.I;
}

TEST(MeasureMix, BringsAToneToTheTarget) {
  const picture::SoundInputs tone = {
      {"-f", "lavfi", "-t", "4", "-i", "sine=frequency=440:sample_rate=48000"},
      "[1:a:0]aformat=channel_layouts=stereo[aout]"};
  // The tone's true peak is 0.7 dB over its loudness: under a ceiling of -9
  // it can't simply be turned up to -9 LUFS.
  struct Case {
    double target, ceiling;
    std::string kind;
  };
  // Turned up to -9 LUFS the tone would peak at about -8.3, over the ceiling of -9, so the second
  // case has to take loudnorm.
  for (const Case& c : {Case{-16, -2, "volume="}, Case{-9, -9, "loudnorm="}}) {
    SCOPED_TRACE(c.kind);
    auto step = MeasureMix({}, tone, c.target, c.ceiling);
    ASSERT_TRUE(step) << step.error().message();
    EXPECT_TRUE(step->starts_with(c.kind)) << *step;
    EXPECT_NEAR(loudnessAfter(tone, *step), c.target, 1);
  }

  auto silent = MeasureMix({}, {{}, "anullsrc=r=48000:cl=stereo,atrim=duration=1[aout]"}, -16, -2);
  ASSERT_TRUE(silent) << silent.error().message();
  EXPECT_EQ(*silent, "");

  // FFmpeg itself fails on the unknown filter, so the error has the prefix MeasureMix adds and
  // isn't one from LoudnessStep.
  auto broken = MeasureMix({}, {{}, "nosuchfilter[aout]"}, -16, -2);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("measuring the mix: "))
      << broken.error().message();
}

}  // namespace
}  // namespace tulvo::jobs
