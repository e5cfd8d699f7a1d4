#include "internal/engine/eval/dissolve.h"

#include <algorithm>

#include "internal/engine/eval/handles.h"
#include "internal/engine/model/clips.h"

namespace tulvo::engine {

Overlap overlap(const Sources& sources, const Clip* p, const Clip& c) {
  const int64_t d = c.dissolve;
  if (d <= 0 || !p) return {};
  // A clip already past its media's end has no handle to give, not a
  // negative one: that would push the dissolve beyond its own length.
  const int64_t head = std::max<int64_t>(0, room(sources, c).head);
  const int64_t tail = std::max<int64_t>(0, room(sources, *p).tail);
  const int64_t b = std::min(p->len, head);
  const int64_t a = std::min(c.len, tail);
  Overlap o;
  o.before = std::min(b, d - std::min(a, d - d / 2));
  o.after = std::min(a, d - o.before);
  return o;
}

Overlap OverlapIn(const Timeline& t, const Sources& sources, const Clip* p, const Clip& c) {
  return overlap(At(sources, t.fps), p, c);
}

const Clip* Before(const Timeline& t, const Clip& c) {
  for (const Clip& o : t.clips)
    if (o.track == c.track && o.id != c.id && End(o) == c.at) return &o;
  return nullptr;
}

const Clip* After(const Timeline& t, const Clip& c) {
  for (const Clip& o : t.clips)
    if (o.track == c.track && o.id != c.id && o.at == End(c)) return &o;
  return nullptr;
}

}  // namespace tulvo::engine
