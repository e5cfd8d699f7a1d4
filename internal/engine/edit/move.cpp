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
  auto group = getLinked(x.t, x.op.clip);
  if (!group) return group.error();
  const Clip* named = clip(x.t, x.op.clip);
  std::string to = named->track;
  if (!x.op.track.empty() && x.op.track != named->track) {
    if (errs::Status s = writable(x.t, x.op.track); !s) return s;
    const Track* dst = track(x.t, x.op.track);
    if (dst->kind != track(x.t, named->track)->kind)
      return fail("{} is a {} track", dst->id, dst->kind);
    to = dst->id;
  }
  const int64_t offset = plus(x.op.at, -named->at);

  std::vector<bool> taken(x.t.clips.size(), false);
  std::vector<Clip> moving;
  for (const Clip* c : *group) {
    if (plus(c->at, offset) < 0)
      return fail("{} would start before the timeline", ClipName(x.sources, *c));
    taken[static_cast<size_t>(c - x.t.clips.data())] = true;
    Clip& m = moving.emplace_back(*c);
    m.at = plus(c->at, offset);
    if (c == named) m.track = to;
  }
  // Out first, so a clip may land over its own old place.
  std::vector<Clip> rest;
  for (size_t i = 0; i < x.t.clips.size(); ++i)
    if (!taken[i]) rest.push_back(std::move(x.t.clips[i]));
  x.t.clips = std::move(rest);
  for (const Clip& m : moving) clear(x.t, m.track, m.at, End(m), x.relink);
  for (Clip& m : moving) x.t.clips.push_back(std::move(m));
  return {};
}

}  // namespace tulvo::engine
