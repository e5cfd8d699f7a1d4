/*
 * Condenses a timeline into one JSON object for the agent: format, length, tracks, titles, cuts,
 * sound and the number of findings. A first pass collects the links of picture clips; a second
 * goes track by track and sorts each clip into at most one list. The optional parts are added
 * last, so a missing key means that there was nothing to say or, for sound, too much to list.
 */
#include "internal/server/agent/tools/summary.h"

#include <cmath>
#include <set>
#include <string>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/tools/timeline_reader.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// More free-standing sound clips than this are only counted.
constexpr size_t kListedSound = 40;

}  // namespace

json Summarize(const server::Server& s, const engine::Timeline& t, int64_t revision,
               const engine::Proposal* proposal) {
  auto e = s.Engine();
  // Without an engine the summary is still built, with source names and checks working from an
  // empty set.
  const engine::Sources sources = e ? e->Src() : engine::Sources{};

  // The sound of a picture clip shares its link; that sound is not free-standing.
  std::set<std::string, std::less<>> pictureLinks;
  // Empty links are kept out; otherwise one unlinked picture clip would make all unlinked sound
  // look attached.
  for (const engine::Clip& c : t.clips)
    if (c.track.starts_with("V") && !c.link.empty()) pictureLinks.insert(c.link);

  // Created as arrays so that the ones always written come out as [] and not null when empty.
  json tracks = json::array(), titles = json::array(), adjustments = json::array(),
       sound = json::array(), cuts = json::array();
  int64_t shots = 0;
  for (const engine::Track& track : t.tracks) {
    int64_t count = 0;
    for (const engine::Clip& c : t.clips) {
      if (c.track != track.id) continue;
      ++count;
      // The order of these branches matters. A title with text, a motion or an adjustment on V1 is
      // listed as such and is not counted as a shot or a cut; a title with empty text falls
      // through to the later cases.
      if (c.title && !c.title->text.empty()) {
        titles.push_back({{"id", c.id},
                          {"text", c.title->text},
                          {"at", c.at},
                          {"len", c.len},
                          {"look", c.title->font}});
      } else if (c.motion) {
        titles.push_back({{"id", c.id}, {"motion", c.motion->name}, {"at", c.at}, {"len", c.len}});
      } else if (c.adjustment) {
        adjustments.push_back({{"id", c.id}, {"track", c.track}, {"at", c.at}, {"len", c.len}});
      } else if (track.kind == "video" && track.id == "V1") {
        ++shots;
        // A shot starting at frame 0 has no cut before it: clips at 0, 50 and 120 make three shots
        // and the cuts 50 and 120.
        if (c.at > 0) cuts.push_back(c.at);
      } else if (track.kind == "audio" && !pictureLinks.contains(c.link)) {
        sound.push_back({{"id", c.id},
                         {"src", c.src},
                         {"name", engine::BinName(sources, c.src)},
                         {"track", c.track},
                         {"at", c.at},
                         {"len", c.len},
                         {"gain", c.gain}});
      }
    }
    tracks.push_back({{"id", track.id}, {"kind", track.kind}, {"clips", count}});
  }

  const int64_t length = engine::Length(t);
  json out = {{"timeline", t.id},
              {"revision", revision},
              {"fps", t.fps},
              {"w", t.w},
              {"h", t.h},
              {"length", length},
              {"duration", TimecodeOf(t, length)},
              {"tracks", std::move(tracks)},
              {"shots_on_v1", shots},
              {"cuts_on_v1", std::move(cuts)},
              {"titles", std::move(titles)},
              {"markers", t.markers.size()},
              {"findings", engine::Check(sources, t).size()}};
  if (!adjustments.empty()) out["adjustment_layers"] = std::move(adjustments);
  // Both divisors must be above zero. The mean uses the whole timeline's length, rounded to
  // hundredths: 250 frames over 3 shots at 25 fps is 3.333 seconds, written as 3.33.
  if (shots > 0 && t.fps > 0)
    out["mean_shot_s"] = std::round(double(length) / double(shots) / t.fps * 100) / 100;
  // Exactly one of the two keys is written: 40 clips are still listed, even an empty list is, and
  // 41 become a bare count.
  if (sound.size() <= kListedSound)
    out["sound"] = std::move(sound);
  else
    out["sound_clips"] = sound.size();
  if (proposal)
    out["proposal"] = {
        {"id", proposal->id}, {"status", proposal->status}, {"batches", proposal->steps.size()}};
  return out;
}

}  // namespace tulvo::tools
