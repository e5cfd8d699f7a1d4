/*
 * Answers questions about a timeline's clips, tracks and ids, and gives a project's settings with
 * defaults. TrackKey makes the key under which the clip list is asked what changed since settling;
 * Settled and SettledRun turn that answer into how much of the list is still in order. Length and
 * ClipsOver run binary searches that hold only on such an ordered stretch, and Length scans every
 * clip when it has none. Lookups meant for writing go through edit, so that the records shared
 * with a clone stay as they were.
 */
#include "internal/engine/model/timeline.h"

#include <algorithm>

#include "internal/engine/model/clips.h"

namespace tulvo::engine {

Timeline Clone(const Timeline& t) { return t; }

jsonform::Indirect<Motion> CloneMotion(const jsonform::Indirect<Motion>& m) { return m; }

std::string TrackKey(const Timeline& t) {
  std::string key;
  for (const Track& tr : t.tracks) {
    key += tr.id;
    // The zero byte ends each id, so tracks "a", "bc" and tracks "ab", "c" get different keys.
    key += '\0';
  }
  return key;
}

bool Settled(const Timeline& t) {
  const auto* changed = t.clips.changedSince(TrackKey(t));
  // A null answer means there is no settled state to compare with under this key, so it counts as
  // unsettled, unlike an empty list.
  return changed && changed->empty();
}

size_t SettledRun(const Timeline& t) {
  const auto* changed = t.clips.changedSince(TrackKey(t));
  if (!changed) return 0;
  std::vector<const Clip*> written = *changed;
  // Sorted for the binary search below, and without repeats, because a clip listed twice would
  // spoil the count compared at the end.
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  size_t run = t.clips.size();
  while (run > 0 && std::binary_search(written.begin(), written.end(), &t.clips[run - 1])) --run;
  // With 5 clips and those at places 3 and 4 written, run stops at 3 and 5 - 3 matches the 2
  // written, so 3 is returned. With places 1 and 4 written, run stops at 4 and 5 - 4 is not 2: a
  // changed clip sits inside the run, so none of it counts.
  return t.clips.size() - run == written.size() ? run : 0;
}

namespace {

// The place of the clip's track in a settled timeline, where every clip has
// one.
size_t placeOf(const Timeline& t, const Clip& c) {
  size_t i = 0;
  while (i < t.tracks.size() && t.tracks[i].id != c.track) ++i;
  return i;
}

}  // namespace

std::pair<size_t, size_t> ClipsOver(const Timeline& t, size_t run, std::string_view track,
                                    int64_t a, int64_t b) {
  size_t place = 0;
  while (place < t.tracks.size() && t.tracks[place].id != track) ++place;
  if (place == t.tracks.size()) return {0, 0};
  const auto from = t.clips.begin(), to = from + static_cast<std::ptrdiff_t>(run);
  // These searches need the first run clips grouped by track in track order, so run has to come
  // from SettledRun or be the size of a settled list.
  const auto first =
      std::partition_point(from, to, [&](const Clip& c) { return placeOf(t, c) < place; });
  const auto last =
      std::partition_point(first, to, [&](const Clip& c) { return placeOf(t, c) == place; });
  // By at without overlaps, so their ends come in order too.
  const auto lo = std::partition_point(first, last, [&](const Clip& c) { return End(c) <= a; });
  // Both bounds leave out clips that only touch the range: for a = 10 and b = 20, a clip ending at
  // 10 falls before lo and one starting at 20 is where hi stops.
  const auto hi = std::partition_point(lo, last, [&](const Clip& c) { return c.at < b; });
  return {static_cast<size_t>(lo - from), static_cast<size_t>(hi - from)};
}

int64_t Length(const Timeline& t) {
  int64_t n = 0;
  if (!Settled(t)) {
    for (const Clip& c : t.clips) n = std::max(n, End(c));
    return n;
  }
  // Each track's clips come together, by at and without overlaps, so the
  // last of each ends latest on it.
  size_t end = t.clips.size();
  // Walks the tracks from the back, one clip read for each: take the last clip, then move end to
  // the first clip of its track. That clip itself is never below its own place, so end drops by at
  // least one each turn and the loop ends. Tracks without clips are never visited.
  while (end > 0) {
    const Clip& last = t.clips[end - 1];
    n = std::max(n, End(last));
    const size_t place = placeOf(t, last);
    end = static_cast<size_t>(
        std::lower_bound(t.clips.begin(), t.clips.begin() + end, place,
                         [&](const Clip& c, size_t p) { return placeOf(t, c) < p; }) -
        t.clips.begin());
  }
  return n;
}

namespace {

using ClipKeys = jsonform::ListKeys<Clip>;

template <class T, class List>
T* byID(List& list, std::string_view id) {
  for (auto& e : list)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

Clip* clip(Timeline& t, std::string_view id) {
  // A search that finds nothing gives the list's size, hence the range check before the clip is
  // made writable.
  const size_t i = t.clips.findOwn(ClipKeys::id, id);
  return i < t.clips.size() ? &t.clips.edit(i) : nullptr;
}
const Clip* clip(const Timeline& t, std::string_view id) {
  const size_t i = t.clips.find(ClipKeys::id, id);
  return i < t.clips.size() ? &t.clips[i] : nullptr;
}
Track* track(Timeline& t, std::string_view id) { return byID<Track>(t.tracks, id); }
const Track* track(const Timeline& t, std::string_view id) {
  return byID<const Track>(t.tracks, id);
}

std::vector<Clip*> linked(Timeline& t, std::string_view id, std::vector<size_t>* places) {
  const size_t at = t.clips.findOwn(ClipKeys::id, id);
  // With no such clip, places is left as the caller passed it.
  if (at == t.clips.size()) return {};
  const std::string& link = t.clips[at].link;
  // A clip without a link is a group of its own; searching for the empty link would otherwise tie
  // all unlinked clips together. The link is a reference into the clip, so the places are gathered
  // before edit touches any record.
  std::vector<size_t> group = link.empty() ? std::vector<size_t>{at} : linkedPlaces(t, link);
  std::vector<Clip*> out;
  for (size_t i : group) out.push_back(&t.clips.edit(i));
  if (places) *places = std::move(group);
  return out;
}

std::vector<size_t> linkedPlaces(const Timeline& t, std::string_view link) {
  std::vector<size_t> out;
  if (link.empty()) return out;
  for (size_t i = t.clips.find(ClipKeys::link, link); i < t.clips.size();
       i = t.clips.find(ClipKeys::link, link, i + 1))
    out.push_back(i);
  return out;
}

std::string newID(Timeline& t, std::string_view prefix) {
  for (;;) {
    // A number is used up even when its id is refused: with next at 4 and c5 reserved, the result
    // is c6 and next stays at 6. take also reserves the id it accepts. The clips and tracks aren't
    // searched, so a new id differs from theirs only as long as the counter is ahead of them.
    ++t.next;
    std::string id = std::string(prefix) + std::to_string(t.next);
    if (!t.mint || t.mint->take(id)) return id;
  }
}

const Clip* TopAt(const Timeline& t, int64_t f) {
  // Later tracks lie on top, so the search runs from the last one. A clip covers at up to, but not
  // including, its end.
  for (auto tr = t.tracks.rbegin(); tr != t.tracks.rend(); ++tr) {
    if (tr->kind != "video" || tr->off) continue;
    for (const Clip& c : t.clips)
      if (c.track == tr->id && !c.off && !Made(c) && c.at <= f && f < End(c)) return &c;
  }
  return nullptr;
}

std::string Level(const Project& p) {
  // Any other word, the empty one and "ALL" included, falls through to agent_access.
  if (p.autonomy == "plan" || p.autonomy == "edit" || p.autonomy == "all") return p.autonomy;
  return p.agent_access == "allow" ? "all" : "edit";
}

namespace {

std::string orDefault(const std::string& v, const char* fallback) {
  return v.empty() ? fallback : v;
}

}  // namespace

// agent_access is worked out from the level and not copied, so the two can't disagree: a project
// with autonomy "plan" and agent_access "allow" shows "ask".
nlohmann::json Settings(const Project& p) {
  const std::string level = Level(p);
  return nlohmann::json{
      {"name", p.name},
      {"width", p.w},
      {"height", p.h},
      {"fps", p.fps},
      {"proxy", p.proxy == 0 ? int64_t{1280} : p.proxy},
      {"colour_space", orDefault(p.colour_space, "rec709")},
      {"working", orDefault(p.working, "rec709")},
      {"engine", orDefault(p.engine, "gpu")},
      {"ask_me", orDefault(p.ask_me, "unsure")},
      {"agent_access", level == "all" ? "allow" : "ask"},
      {"autonomy", level},
      {"recording_names", orDefault(p.recording_names, "hide")},
      {"recording_hide", p.recording_hide},
      {"recording_with", orDefault(p.recording_with, "Agent")},
  };
}

}  // namespace tulvo::engine
