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
