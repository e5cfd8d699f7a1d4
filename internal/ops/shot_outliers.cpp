/*
 * Reports main-track shots far longer or shorter than a reference length, which is the brief's or
 * else the cut's own median.
 */
#include "internal/ops/shot_outliers.h"

#include <algorithm>
#include <string>

#include "internal/engine/model/clips.h"

namespace tulvo::ops {

namespace {

struct Shot {
  // Points into the timeline's clips, which must outlive the shot.
  const engine::Clip* clip;
  double seconds;
};

bool isShot(const engine::Clip& c) { return c.track == "V1" && !c.off && !engine::Made(c); }

std::string nameOf(const engine::Sources& sources, const engine::Clip& c) {
  const engine::Source* s = sources.find(c.src);
  if (!s) return c.src;
  return s->name.empty() ? s->id : s->name;
}

}  // namespace

std::vector<engine::Finding> ShotOutliers(const engine::Sources& sources, const engine::Timeline& t,
                                          double brief) {
  std::vector<engine::Finding> out;
  std::vector<Shot> shots;
  for (const engine::Clip& c : t.clips)
    if (isShot(c)) shots.push_back({&c, double(c.len) / t.fps});
  // Under four shots nothing is reported.
  if (shots.size() < 4) return out;

  double reference = brief;
  std::string refName = "the brief's";
  // Zero, a negative number and NaN all count as no brief.
  if (!(brief > 0)) {
    std::vector<double> lengths;
    for (const Shot& s : shots) lengths.push_back(s.seconds);
    std::sort(lengths.begin(), lengths.end());
    // An even count takes the upper middle: 2, 2, 3, 9 gives 3.
    reference = lengths[lengths.size() / 2];
    refName = "the cut's median";
  }
  for (const Shot& s : shots) {
    // Both limits are strict: against 3 s, shots of 9 s and 1 s pass and one of 9.5 s is reported.
    if (!(s.seconds > 3 * reference) && !(s.seconds < reference / 3)) continue;
    engine::add(out, "shot-length", s.clip->id, s.clip->at, "{} runs {:.1f} s against {} {:.1f} s",
                nameOf(sources, *s.clip), s.seconds, refName, reference);
  }
  return out;
}

}  // namespace tulvo::ops
