#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/trim.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// Whether each clip of the group, moved by offset (the named one onto
// track to), lands where no other clip lies, in a timeline as settling left
// it but for the group's clips being its own copies: clearing their ground
// would then cut and drop nothing, and they can move where they lie in the
// list instead of being taken out and put back, which remakes the list from
// the first of them on.
bool landsFree(const Timeline& t, const std::vector<Clip*>& group,
               const std::vector<size_t>& places, const Clip* named, const std::string& to,
               int64_t offset) {
  const auto* changed = t.clips.changedSince(TrackKey(t));
  if (!changed) return false;
  for (const Clip* c : *changed)
    if (std::find(group.begin(), group.end(), c) == group.end()) return false;
  for (const Clip* m : group) {
    const auto [lo, hi] = ClipsOver(t, t.clips.size(), m == named ? to : m->track,
                                    plus(m->at, offset), plus(End(*m), offset));
    for (size_t i = lo; i < hi; ++i)
      if (std::find(places.begin(), places.end(), i) == places.end()) return false;
  }
  return true;
}

}  // namespace

errs::Status cmdMove(Ctx& x) {
  std::vector<size_t> places;
  auto group = getLinked(x.t, x.op.clip, &places);
  if (!group) return group.error();
  // The named clip is in its own group: no second search of the timeline.
  const Clip* named = *std::find_if(group->begin(), group->end(),
                                    [&](const Clip* c) { return c->id == x.op.clip; });
  std::string to = named->track;
  if (!x.op.track.empty() && x.op.track != named->track) {
    if (errs::Status s = writable(x.t, x.op.track); !s) return s;
    const Track* dst = track(x.t, x.op.track);
    if (dst->kind != track(x.t, named->track)->kind)
      return fail("{} is a {} track", dst->id, dst->kind);
    to = dst->id;
  }
  const int64_t offset = plus(x.op.at, -named->at);

  for (const Clip* c : *group)
    if (plus(c->at, offset) < 0)
      return fail("{} would start before the timeline", ClipName(x.sources, *c));
  if (landsFree(x.t, *group, places, named, to, offset)) {
    for (Clip* c : *group) {
      if (c == named) c->track = to;
      c->at = plus(c->at, offset);
    }
    return {};
  }
  // The group's clips are this timeline's own copies (getLinked), so they
  // are taken out whole rather than copied.
  std::vector<Clip> moving;
  moving.reserve(group->size());
  for (Clip* c : *group) {
    const bool isNamed = c == named;
    Clip& m = moving.emplace_back(std::move(*c));
    m.at = plus(m.at, offset);
    if (isNamed) m.track = to;
  }
  // Out first, so a clip may land over its own old place.
  x.t.clips.erase(places);
  for (const Clip& m : moving) clear(x.t, m.track, m.at, End(m), x.relink);
  for (Clip& m : moving) x.t.clips.push_back(std::move(m));
  return {};
}

}  // namespace tulvo::engine
