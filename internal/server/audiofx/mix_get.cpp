/*
 * Turns meter passes into the JSON that describes a mix. MixGet first measures all the clips
 * together, and mixAnswer makes loudness points and frame runs from that pass's steps; then each
 * unmuted audio track with a clip that isn't off gets a pass of its own. The passes run one after
 * another against a single deadline, and the first that fails ends the call without a partial
 * answer.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "internal/engine/session/engine.h"
#include "internal/server/audiofx/meter.h"
#include "internal/server/audiofx/mix.h"

namespace tulvo::audiofx {

using nlohmann::json;

namespace {

constexpr double kSilent = -69;    // LUFS or dBFS: below it nothing is heard
constexpr double kOver = -1.9;     // dBFS: where the master limiter starts to work
constexpr double kQuiet = -45;     // LUFS: a drop-out
constexpr int kLoudnessEvery = 5;  // steps of 0.1 s

constexpr const char* kNote =
    "Measured before the master limiter (a render puts one on at about -1.9 dBFS, oversampled so "
    "it holds the true peak). Targets: web and social about -14 LUFS integrated, true peak under "
    "-1 dB; broadcast -23 (EBU R128). Effects usually sit 4 to 12 dB under the music at their "
    "moment (compare loudest_moment), dialogue on top. over_limit is where the limiter will work: "
    "share is the part of the range over it (music mastered loud is over it on its beats; above "
    "about 0.3 the mix is being squashed), longest the longest stretches. quiet is where the sound "
    "drops below -45 LUFS for half a second or more. loudness is every half second, in record "
    "frames.";

// NaN needs its own test because it compares false with kSilent, while -inf falls below it.
// Exactly -69 is still a number, and -23.46 shows as -23.5.
json shown(double v) {
  if (std::isnan(v) || v < kSilent) return "silent";
  return std::round(v * 10) / 10;
}

json pairs(const std::vector<audio::Run>& runs) {
  json out = json::array();
  for (const auto& [a, b] : runs) out.push_back({a, b});
  return out;
}

}  // namespace

json mixAnswer(const Meter& mix, int64_t from, int64_t to, double fps) {
  // 12 frames at 24 fps; at 25 fps 12.5 rounds up to 13.
  const int64_t half = std::llround(fps / 2);
  json loudness = json::array();
  FrameRuns over, quiet;
  for (size_t i = 0; i < mix.steps.size(); ++i) {
    const Step& st = mix.steps[i];
    const int64_t at = from + std::llround(st.t * fps);
    // Indexes 4, 9, 14 and so on, the steps that end each half second.
    if (i % kLoudnessEvery == kLoudnessEvery - 1)
      loudness.push_back({{"at", at}, {"lufs", shown(st.m)}});
    // Both limits are strict: a peak of exactly -1.9 is not over, and a loudness of exactly -45 is
    // not quiet.
    over.step(st.pk > kOver, at);
    quiet.step(st.m < kQuiet, at);
  }
  // A run that opens on a last step landing on to would be [to, to), so empty runs are dropped
  // before the share is counted.
  std::vector<audio::Run> overs;
  for (const audio::Run& r : over.endingAt(to))
    if (r.second > r.first) overs.push_back(r);
  const audio::OverLimit limited = audio::Overs(overs, to - from, half);
  std::vector<audio::Run> quiets;
  for (const audio::Run& r : quiet.endingAt(to))
    if (r.second - r.first >= half) quiets.push_back(r);
  return {{"from", from},
          {"to", to},
          {"lufs", shown(mix.lufs)},
          {"true_peak", shown(mix.peak)},
          {"lra", shown(mix.lra)},
          {"tracks", json::array()},
          {"over_limit", {{"share", limited.share}, {"longest", pairs(limited.longest)}}},
          {"quiet", pairs(quiets)},
          {"loudness", std::move(loudness)},
          {"note", kNote}};
}

errs::Result<json> MixGet(const server::Server& s, std::shared_ptr<engine::Engine> e,
                          std::shared_ptr<const engine::Timeline> t, int64_t from, int64_t to,
                          std::chrono::nanoseconds limit) {
  // Fixed once here, so the tracks' passes share the limit with the first one instead of each
  // starting it anew.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  auto mix = measure(s, std::stop_token(), deadline, e, t, from, to, nullptr);
  if (!mix) return mix.error();
  json answer = mixAnswer(*mix, from, to, rateOf(*t));

  for (const engine::Track& k : t->tracks) {
    if (k.kind != "audio") continue;
    int64_t clips = 0;
    for (const engine::Clip& c : t->clips)
      if (c.track == k.id && !c.off) ++clips;
    // A track whose clips are all off gets no row, whereas a muted one keeps its row and clip
    // count but is not measured.
    if (clips == 0) continue;
    json row = {{"track", k.id}, {"clips", clips}};
    if (k.mute) {
      row["muted"] = true;
    } else {
      auto alone =
          measure(s, std::stop_token(), deadline, e, t, from, to,
                  [&](const engine::Track& of, const engine::Clip&) { return of.id == k.id; });
      if (!alone) return alone.error();
      // Starts below kSilent, so a track without steps, or with none louder than this, reads
      // "silent".
      double loudest = -70;
      for (const Step& st : alone->steps) loudest = std::max(loudest, st.m);
      row["lufs"] = shown(alone->lufs);
      row["true_peak"] = shown(alone->peak);
      row["loudest_moment"] = shown(loudest);
    }
    answer["tracks"].push_back(std::move(row));
  }
  return answer;
}

}  // namespace tulvo::audiofx
