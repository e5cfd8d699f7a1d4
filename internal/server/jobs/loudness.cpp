/*
 * Measures a mix with FFmpeg and turns what it printed into the filter that brings the mix to its
 * target loudness. MeasureMix runs the sound graph through two meters at once, ebur128 and
 * loudnorm, and hands the whole text to LoudnessStep. That reads loudnorm's JSON for the second
 * pass and the ebur128 summary to choose between a plain gain and loudnorm. OutputTail shortens
 * the text for the error of a failed run.
 */
#include "internal/server/jobs/loudness.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>

#include "internal/deliver/r128.h"
#include "internal/osproc/run.h"

namespace tulvo::jobs {

std::string OutputTail(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  s = s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
  if (s.size() > 400) return "…" + std::string(s.substr(s.size() - 400));
  return std::string(s);
}

errs::Result<std::string> LoudnessStep(std::string_view out, double target, double ceiling) {
  // The answer is a flat object and comes after the log lines, so the last brace is its start.
  const size_t brace = out.rfind('{');
  if (brace == std::string_view::npos) return errs::Error("measuring the mix said nothing");
  std::string I, TP, LRA, thresh, offset;
  try {
    // Read the object alone: the meter's summary may follow it.
    std::istringstream in{std::string(out.substr(brace))};
    nlohmann::json j;
    in >> j;
    I = j.at("input_i").get<std::string>();
    TP = j.at("input_tp").get<std::string>();
    LRA = j.at("input_lra").get<std::string>();
    thresh = j.at("input_thresh").get<std::string>();
    offset = j.at("target_offset").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    return errs::Error(e.what());
  }
  if (I == "-inf") return std::string();
  if (const deliver::R128 m = deliver::R128Summary(out); m.ok) {
    // The gain moves the peak by the same amount as the loudness. At -20 LUFS with a peak of -9, a
    // target of -14 needs 6 dB and puts the peak at -3, which fits under a ceiling of -2.
    if (ceiling >= m.peak + target - m.I) return fmt::format("volume={:.3f}dB", target - m.I);
    // loudnorm's own reading of I differs a little from the meter's; aim
    // its second pass so the meter lands on the target.
    double L = 0;
    // With loudnorm reading -20.5 where the meter reads -20, a target of -14 becomes -14.5. A
    // reading that isn't wholly a number leaves the target as it was.
    auto [end, ec] = std::from_chars(I.data(), I.data() + I.size(), L);
    if (ec == std::errc() && end == I.data() + I.size())
      target = std::clamp(target + L - m.I, -70.0, -5.0);
  }
  return fmt::format(
      "loudnorm=I={:.2f}:TP={:g}:LRA=11:linear=true:measured_I={}:measured_TP={}:"
      "measured_LRA={}:measured_thresh={}:offset={}",
      target, ceiling, I, TP, LRA, thresh, offset);
}

errs::Result<std::string> MeasureMix(std::stop_token stop, const picture::SoundInputs& g,
                                     double target, double ceiling) {
  // A tiny black picture takes input 0, so the graph's own inputs start at 1 and labels such as
  // "[1:a:0]" fit.
  std::vector<std::string> args = {"-nostdin", "-hide_banner", "-f", "lavfi",
                                   "-t",       "0.04",         "-i", "color=black:s=16x16"};
  args.insert(args.end(), g.inputs.begin(), g.inputs.end());
  args.insert(args.end(),
              {"-filter_complex",
               // Frames logged at "verbose" stay out of the output: FFmpeg 5.1
               // knows no "quiet" level here and fails on it.
               g.graph + fmt::format(";[aout]ebur128=peak=true:framelog=verbose,loudnorm=I={:g}:"
                                     "TP={:g}:LRA=11:print_format=json[ln]",
                                     target, ceiling),
               "-map", "[ln]", "-f", "null", "-"});
  auto ran = osproc::CombinedOutput(stop, osproc::DecodeTime, "ffmpeg", std::move(args));
  if (!ran.status)
    return errs::Error(fmt::format("measuring the mix: {}: {}", ran.status.error().message(),
                                   OutputTail(ran.output)));
  return LoudnessStep(ran.output, target, ceiling);
}

}  // namespace tulvo::jobs
