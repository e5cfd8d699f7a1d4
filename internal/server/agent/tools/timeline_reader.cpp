/*
 * Turns a timeline into JSON: a header with its frame, rate and length, and a row for each clip
 * asked for. ClipRows copies the engine's sources once, converts them to the timeline's rate and
 * sorts pointers to the clips; rowOf then builds a single row from those. readTimeline walks a
 * window of that order and puts the header around it. Rows are sparse, so a key that is missing
 * means the clip doesn't have that property.
 */
#include "internal/server/agent/tools/timeline_reader.h"

#include <algorithm>
#include <vector>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/eval/handles.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// The lines of the source that overlap the clip's source range, placed at
// the record frames where the clip plays them.
json saidUnder(const engine::Source& src, const engine::Clip& c) {
  json out = json::array();
  // The comparisons are strict, so a line that ends exactly on the clip's in point, or starts
  // exactly on its end, is left out.
  for (const engine::Line& line : src.lines)
    if (line.in < c.in + c.len && line.out > c.in)
      out.push_back({{"at", line.in + c.at - c.in}, {"text", line.text}});
  return out;
}

// src may be null when the clip's source isn't known, and the row must still come out. atRate
// serves the handles alone, which count in the timeline's frames.
json rowOf(const engine::Timeline& t, const engine::Sources& sources, const engine::Sources& atRate,
           const engine::Clip& c) {
  const engine::Source* src = sources.find(c.src);
  json row = {{"id", c.id}, {"track", c.track}, {"at", c.at}, {"len", c.len}};
  // at counts from 0, while the time code includes the timeline's start. The second code is the
  // end, at + len, one past the last frame.
  row["record"] = TimecodeOf(t, t.start + c.at) + "–" + TimecodeOf(t, t.start + c.at + c.len);
  // The first kind that fits wins: title, then motion, then adjustment. Just the last branch
  // writes src, name and in.
  if (c.title) {
    row["title"] = asJSON(*c.title);
  } else if (c.motion) {
    row["motion"] = asJSON(*c.motion);
  } else if (c.adjustment) {
    row["adjustment"] = true;
  } else {
    row["src"] = c.src;
    row["name"] = src ? engine::BinName(*src) : c.src;
    row["in"] = c.in;
  }
  if (!c.media.empty() && c.media != "plate") row["media"] = c.media;
  if (!c.link.empty()) row["link"] = c.link;
  if (c.off) row["off"] = true;
  if (c.gain != 0) row["gain_db"] = c.gain;
  if (c.fade_in > 0) row["fade_in"] = c.fade_in;
  if (c.fade_out > 0) row["fade_out"] = c.fade_out;
  // With nothing before it on the track, sides keeps its initial values and the dissolve is still
  // reported with its frames.
  if (c.dissolve > 0) {
    engine::Overlap sides;
    if (const engine::Clip* before = engine::Before(t, c))
      sides = engine::OverlapIn(t, sources, before, c);
    row["dissolve"] = {
        {"frames", c.dissolve}, {"before_cut", sides.before}, {"after_cut", sides.after}};
  }
  if (c.grade) row["grade"] = asJSON(*c.grade);
  if (c.layer) row["layer"] = asJSON(*c.layer);
  if (!c.anim.empty()) row["anim"] = asJSON(c.anim);
  if (!c.fx.empty()) row["fx"] = asJSON(c.fx);
  // Neither 0 nor 1 is written, so a row has a speed just when it differs from those.
  if (c.speed != 0 && c.speed != 1) row["speed"] = c.speed;
  if (c.freeze) row["freeze"] = true;
  // This depends on the source being found and not on the branch taken above, so a title whose src
  // is known gets handles too.
  if (src) {
    if (src->still) {
      row["still"] = true;
    } else if (!c.freeze) {
      const engine::Room room = engine::room(atRate, c);
      row["handles"] = {{"head", room.head}, {"tail", room.tail}};
    }
    // Picture tracks alone carry the words, so a linked sound clip doesn't repeat them.
    if (c.track.starts_with("V"))
      if (json said = saidUnder(*src, c); !said.empty()) row["said"] = std::move(said);
  }
  return row;
}

}  // namespace

std::string TimecodeOf(const engine::Timeline& t, int64_t frames) {
  // A rate such as 29.97 counts as 30, so 250 frames read 00:00:08:10.
  return textfmt::timecode(frames, textfmt::nominal(t.fps));
}

// t_ and order_ point into the caller's timeline: it must outlive this object, and its clips must
// not be added to or removed meanwhile.
ClipRows::ClipRows(const server::Server& s, const engine::Timeline& t) : t_(t) {
  // Without an engine the sources stay empty, and rows fall back to the source's id for a name.
  if (auto e = s.Engine()) sources_ = e->Src();
  atRate_ = engine::At(sources_, t.fps);
  for (const engine::Clip& c : t.clips) order_.push_back(&c);
  // Stable, so clips that start on the same frame keep the timeline's order and pages don't
  // shuffle between reads.
  std::stable_sort(order_.begin(), order_.end(),
                   [](const engine::Clip* a, const engine::Clip* b) { return a->at < b->at; });
}

json ClipRows::Row(const engine::Clip& c) const { return rowOf(t_, sources_, atRate_, c); }

json readTimeline(const server::Server& s, const engine::Timeline& t, int64_t revision,
                  const engine::Proposal* proposal, int64_t from, int64_t to) {
  const ClipRows rows(s, t);
  json clips = json::array();
  const int64_t count = int64_t(rows.Order().size());
  // The window is clamped at both ends: with 6 clips, -5 to INT64_MAX gives rows 0 to 5, and a
  // from past the end gives an empty list.
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min(to, count); ++i)
    clips.push_back(rows.Row(*rows.Order()[i]));

  // The length is that of the whole timeline, whichever window of clips was asked for.
  const int64_t end = engine::Length(t);
  json out = {{"name", t.name},
              {"id", t.id},
              {"fps", t.fps},
              {"width", t.w},
              {"height", t.h},
              {"start", TimecodeOf(t, t.start)},
              {"frames", end},
              {"duration", TimecodeOf(t, end)},
              {"revision", revision},
              {"tracks", asJSON(t.tracks)},
              {"clips", std::move(clips)},
              {"markers", asJSON(t.markers)}};
  // This adds a description alone. The proposal's edits must already be in the t that the caller
  // passes.
  if (proposal)
    out["proposal"] = {{"id", proposal->id},
                       {"name", proposal->label},
                       {"batches", proposal->steps},
                       {"note",
                        "This is the timeline with your open proposal laid over it; the artist "
                        "has not kept it yet."}};
  return out;
}

}  // namespace tulvo::tools
