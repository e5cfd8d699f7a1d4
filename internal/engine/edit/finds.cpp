// The primitives that find clips and tracks for a command.
#include <algorithm>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/tracks.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {

// Finds a clip that touches c on its track without a gap, after or before it. The search reads
// through the const list, and only the clip found goes through edit().
Clip* neighbour(Timeline& t, const Clip& c, bool after) {
  for (size_t i = 0; i < t.clips.size(); ++i) {
    const Clip& o = t.clips[i];
    if (o.track != c.track || o.id == c.id) continue;
    if (after ? o.at == End(c) : End(o) == c.at) return &t.clips.edit(i);
  }
  return nullptr;
}

// Matches the start frame only; a clip that merely runs over f is not found.
Clip* clipAt(Timeline& t, std::string_view track, int64_t f) {
  for (size_t i = 0; i < t.clips.size(); ++i)
    if (const Clip& c = t.clips[i]; c.track == track && c.at == f) return &t.clips.edit(i);
  return nullptr;
}

errs::Result<Clip*> get(Timeline& t, std::string_view id) {
  if (Clip* c = clip(t, id)) return c;
  return fail("no clip {}", id);
}

errs::Result<std::vector<Clip*>> getLinked(Timeline& t, std::string_view id,
                                           std::vector<size_t>* places) {
  std::vector<Clip*> group = linked(t, id, places);
  if (group.empty()) return fail("no clip {}", id);
  // One track that cannot be written fails the whole group, so a command never gets only some of
  // the linked clips.
  for (const Clip* c : group)
    if (errs::Status s = writable(t, c->track); !s) return s.error();
  return group;
}

errs::Result<std::vector<std::string>> targets(const Timeline& t,
                                               const std::vector<std::string>& tracks) {
  // With no tracks named, unlocked() makes the choice; a named list comes back as given, in order
  // and with repeats, once every track passes.
  if (tracks.empty()) return unlocked(t, "");
  for (const std::string& id : tracks)
    if (errs::Status s = writable(t, id); !s) return s.error();
  return tracks;
}

errs::Result<std::string> freeVideo(Timeline& t, int64_t a, int64_t b) {
  // Searches from the back of the track list, so the last unlocked video track other than V1 is
  // the candidate.
  auto top = std::find_if(t.tracks.rbegin(), t.tracks.rend(), [](const Track& tr) {
    return tr.kind == "video" && !tr.lock && tr.id != "V1";
  });
  // Only the top candidate is tried: made clips stack upwards.
  if (top != t.tracks.rend()) {
    // Both ranges are half-open: a clip over 10–20 does not block a range that starts at 20.
    const bool busy = std::any_of(t.clips.begin(), t.clips.end(), [&](const Clip& c) {
      return c.track == top->id && c.at < b && End(c) > a;
    });
    if (!busy) return top->id;
  }
  return addTrack(t, "video");
}

// The latest end at or before c's start, or 0 with none: ends at 10 and 25 before a clip at 30
// give 25. A clip that overlaps c's start is passed over.
int64_t prevEnd(const Timeline& t, const Clip& c) {
  int64_t end = 0;
  for (const Clip& o : t.clips)
    if (o.track == c.track && o.id != c.id && End(o) <= c.at) end = std::max(end, End(o));
  return end;
}

// The mirror of prevEnd: the earliest start at or after c's end. Callers must expect kNoneAfter
// when nothing follows.
int64_t nextAt(const Timeline& t, const Clip& c) {
  int64_t at = kNoneAfter;
  for (const Clip& o : t.clips)
    if (o.track == c.track && o.id != c.id && o.at >= End(c)) at = std::min(at, o.at);
  return at;
}

}  // namespace tulvo::engine
