/*
 * Turns the loudness measured over a cut into findings about silence, dead air and a lopsided
 * balance. SoundChecks measures the whole timeline within a time limit, quietRuns turns the
 * metered steps into runs of quiet frames, and SoundFindings judges those runs and the channel
 * levels. SoundFindings does no measuring of its own, so it can be called with made-up runs and
 * levels.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/meter.h"
#include "internal/server/audiofx/mix.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audiofx {

namespace {

constexpr double kQuiet = -45;     // LUFS
constexpr double kHeard = -40;     // dBFS: a step louder than this shows the balance
constexpr double kRaisedTo = -60;  // dBFS: a quieter side counts as at least this
// With fewer heard steps than this, the balance is not judged.
constexpr int64_t kBalanceSteps = 10;
constexpr double kLopsided = 6;   // dB
constexpr double kOneSided = 30;  // dB

}  // namespace

std::vector<audio::Run> quietRuns(const Meter& mix, int64_t end, double fps) {
  FrameRuns quiet;
  // A step at exactly the threshold counts as heard.
  for (const Step& st : mix.steps) quiet.step(st.m < kQuiet, std::llround(st.t * fps));
  std::vector<audio::Run> runs = quiet.endingAt(end);
  // A mix without a single step is taken as quiet from start to end.
  if (mix.steps.empty()) runs.push_back({0, end});
  // Runs shorter than half a second are dropped: at 25 fps 12 frames go (12 < 12.5) and 13 stay.
  std::erase_if(runs, [&](const audio::Run& r) { return double(r.second - r.first) < fps * 0.5; });
  return runs;
}

std::vector<engine::Finding> SoundFindings(const engine::Timeline& t,
                                           const std::vector<audio::Run>& quiet,
                                           const std::vector<std::pair<double, double>>& chans) {
  // At least 1, which keeps the division by the rate and the five-second limit meaningful for a
  // timeline whose rate is 0.
  const double fps = std::max(t.fps, 1.0);
  const int64_t length = engine::Length(t);
  const auto h = int64_t(std::floor(fps * 0.5));
  std::vector<engine::Finding> out;

  // The cut's first and last half second are no dead air.
  int64_t silent = 0, longest = 0, longestAt = 0;
  for (const auto& [a, b] : quiet) {
    // The share of silence counts whole runs, edges included; the trimming below matters for dead
    // air alone.
    silent += b - a;
    // A run lying wholly in an edge gives zero or a negative length here and so can't become the
    // longest. Of equally long runs the earliest is kept.
    const int64_t from = std::max(a, h), to = std::min(b, length - h);
    if (to - from > longest) {
      longest = to - from;
      longestAt = from;
    }
  }
  // At most one of the two findings is given, the wider one first. At 25 fps, quiet frames 0 to
  // 130 of 250 read as 52% silent; frames 300 to 430 of 1000 are under half but last 5.2 s, so
  // they give dead-air@300.
  if (length > 0 && double(silent) >= 0.5 * double(length)) {
    out.push_back({.id = "silent@0",
                   .check = "silent",
                   .at = 0,
                   .msg = fmt::format("the cut is silent for {:.0f}% of its length",
                                      100.0 * double(silent) / double(length))});
  } else if (double(longest) >= 5 * fps) {
    out.push_back(
        {.id = fmt::format("dead-air@{}", longestAt),
         .check = "dead-air",
         .at = longestAt,
         .msg = fmt::format("{:.1f} s with nothing heard from {}", double(longest) / fps,
                            textfmt::timecode(t.start + longestAt, int64_t(t.fps + 0.5)))});
  }

  int64_t k = 0;
  double D = 0;
  for (const auto& [l, r] : chans) {
    // Steps where neither side is heard would pull the average towards 0 without saying anything
    // about the balance.
    if (std::max(l, r) <= kHeard) continue;
    ++k;
    // The differences keep their sign, so stretches that lean left and right cancel out. Raising
    // the quieter side bounds its effect: -20 against -120 counts as 40 dB, not 100, and an
    // average of 40 is told as one channel having sound, while -20 against -27 is told as 7.0 dB
    // louder.
    D += std::max(l, kRaisedTo) - std::max(r, kRaisedTo);
  }
  const double apart = k > 0 ? D / double(k) : 0;
  if (k >= kBalanceSteps && std::abs(apart) >= kLopsided) {
    const std::string louder = apart > 0 ? "left" : "right";
    const std::string quieter = apart > 0 ? "right" : "left";
    out.push_back(
        {.id = "imbalance@0",
         .check = "imbalance",
         .at = 0,
         .msg = std::abs(apart) >= kOneSided
                    ? fmt::format("only the {} channel has sound; the {} is all but silent", louder,
                                  quieter)
                    : fmt::format("the {} channel plays {:.1f} dB louder than the {} on average",
                                  louder, std::abs(apart), quieter)});
  }
  return out;
}

errs::Result<std::vector<engine::Finding>> SoundChecks(const server::Server& s,
                                                       std::shared_ptr<engine::Engine> e,
                                                       std::shared_ptr<const engine::Timeline> t,
                                                       std::chrono::nanoseconds limit) {
  const int64_t end = engine::Length(*t);
  // An empty cut has no findings, and nothing is measured for it.
  if (end < 1) return std::vector<engine::Finding>{};
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  // The default stop token can't be asked to stop, so the deadline is the limit on this call.
  auto mix = measure(s, std::stop_token(), deadline, e, t, 0, end, nullptr);
  // A failed measure is passed on as an error, which the caller can tell from a cut with no
  // findings.
  if (!mix) return mix.error();
  return SoundFindings(*t, quietRuns(*mix, end, rateOf(*t)), mix->chans);
}

}  // namespace tulvo::audiofx
