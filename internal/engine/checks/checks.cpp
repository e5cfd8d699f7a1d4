/*
 * Runs all the fast checks over a timeline and tells what changed between two lists of findings.
 * Check gathers findings clip by clip, then track by track, then across the whole timeline, and
 * sorts them by frame at the end. compare matches two such lists by id and hands the difference to
 * changed, which adds the names of the checks.
 */
#include "internal/engine/checks/checks.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include "internal/engine/checks/check_steps.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

bool byAt(const Finding& a, const Finding& b) { return a.at < b.at; }

}  // namespace

int64_t atRate(int64_t frame, const Source& s, double fps) {
  // Written so that a zero, negative or NaN rate leaves the frame unscaled. Otherwise frame 130 at
  // 25 fps becomes 260 at 50.
  if (!(s.fps > 0) || !(fps > 0)) return frame;
  return textfmt::Round(static_cast<double>(frame) * fps / s.fps);
}

std::vector<Finding> Check(const Sources& given, const Timeline& t) {
  const Sources sources = At(given, t.fps);
  std::vector<Finding> out;

  std::unordered_map<std::string_view, std::vector<const Clip*>> onTrack;
  for (const Clip& c : t.clips) {
    onTrack[c.track].push_back(&c);
    filterCheck(sources, c, out);
    fontCheck(c, out);
  }

  // Clips naming a track that is not listed get no placed checks, though their filters and fonts
  // were checked above.
  for (const Track& track : t.tracks) {
    auto it = onTrack.find(track.id);
    if (it == onTrack.end()) continue;
    std::vector<const Clip*>& clips = it->second;
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Clip* a, const Clip* b) { return a->at < b->at; });
    for (size_t i = 0; i < clips.size(); ++i)
      placedChecks({sources, t, track, *clips[i], i > 0 ? clips[i - 1] : nullptr,
                    i + 1 < clips.size() ? clips[i + 1] : nullptr, out});
  }

  syncChecks(sources, t, out);
  repeatChecks(sources, t, out);
  faceChecks(sources, t, out);
  // Findings on one frame keep the order they were added in, so reordering the passes above
  // changes the list.
  std::stable_sort(out.begin(), out.end(), byAt);
  return out;
}

Checks compare(const std::vector<Finding>& before, const std::vector<Finding>& after) {
  std::unordered_set<std::string_view> was;
  std::unordered_set<std::string_view> is;
  for (const Finding& f : before) was.insert(f.id);
  for (const Finding& f : after) is.insert(f.id);

  std::vector<Finding> added;
  std::vector<std::string> resolved;
  // A finding whose message or frame changed under the same id counts as neither added nor
  // resolved.
  for (const Finding& f : after)
    if (!was.contains(f.id)) added.push_back(f);
  for (const Finding& f : before)
    if (!is.contains(f.id)) resolved.push_back(f.id);
  return changed(std::move(added), std::move(resolved));
}

Checks changed(std::vector<Finding> added, std::vector<std::string> resolved) {
  Checks c;
  c.added = std::move(added);
  c.resolved = std::move(resolved);
  c.ran.assign(FastChecks.begin(), FastChecks.end());
  c.not_run = {"black and frozen frames (needs a render)", "levels and gamut (needs a render)",
               "loudness (needs a render)"};
  return c;
}

}  // namespace tulvo::engine
