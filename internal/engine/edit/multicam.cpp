#include "internal/engine/edit/multicam.h"

#include <cstddef>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// Shows the same group moment of `target` as the clip shows now.
errs::Status switchTo(const Sources& sources, const Timeline& t, Clip& c, const Angle& target,
                      const Source& s, int64_t index) {
  // The group moment comes from the angle shown; a clip that claims one it
  // does not have has no moment to keep.
  if (c.angle < 0 || c.angle >= static_cast<int64_t>(c.angles.size()))
    return fail("{} shows angle {}, which is not one of its {} angles", ClipName(sources, c),
                c.angle, c.angles.size());
  const Angle& shown = c.angles[static_cast<size_t>(c.angle)];
  const int64_t in = plus(plus(c.in, target.offset), -shown.offset);
  // The source frames the clip plays, which a speed other than 1 stretches.
  const int64_t end = plus(in, Span(c));
  if (in < 0 || (!s.still && s.frames < end))
    return fail(
        "angle {} has no picture for this moment: it covers frames 0 to {} of its own and this "
        "needs {} to {}",
        index, s.frames, in, end);
  c.in = in;
  c.src = target.src;
  c.angle = index;
  c.media.clear();
  const Track* tr = track(t, c.track);
  if (HasVideo(s) && tr && tr->kind == "video") c.media = s.media.front().key;
  return {};
}

}  // namespace

errs::Status cmdMulticam(Ctx& x) {
  const std::vector<Angle>& angles = x.op.angles;
  if (angles.size() < 2) return fail("multicam needs two angles or more: {{src, offset}}");
  for (const Angle& a : angles)
    if (!x.sources.find(a.src)) return fail("no source {}", a.src);

  Op cutIn;
  cutIn.op = "overwrite";
  cutIn.src = angles.front().src;
  cutIn.in = plus(x.op.in, angles.front().offset);
  cutIn.len = x.op.len;
  cutIn.at = x.op.at;
  cutIn.v = x.op.v;
  cutIn.a = x.op.a;
  if (errs::Status s = applyOne(x.sources, x.t, cutIn); !s) return s;

  // Every clip of the first angle at this place and length joins the
  // group; one on a locked track is left as it is, as locks mean.
  for (size_t i = 0; i < x.t.clips.size(); ++i) {
    const Clip& c = x.t.clips[i];
    if (c.at != x.op.at || c.src != cutIn.src || c.len != x.op.len) continue;
    const Track* tr = track(x.t, c.track);
    if (tr && tr->lock) continue;
    x.t.clips.edit(i).angles = angles;
  }
  return {};
}

errs::Status cmdAngle(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  Clip& c = **got;
  if (errs::Status s = writable(x.t, c.track); !s) return s;
  if (c.angles.empty()) return fail("{} is not a multicam clip", ClipName(x.sources, c));
  const int64_t count = static_cast<int64_t>(c.angles.size());
  if (!x.op.angle || *x.op.angle < 0 || *x.op.angle >= count)
    return fail("angle is 0 to {}", count - 1);
  const int64_t index = *x.op.angle;
  // A copy: the list is the clip's own, and linked clips switch to the
  // same camera whatever their own lists hold.
  const Angle target = c.angles[static_cast<size_t>(index)];
  const Source* s = x.sources.find(target.src);
  if (!s) return fail("no source {}", target.src);

  if (errs::Status st = switchTo(x.sources, x.t, c, target, *s, index); !st) return st;
  if (!x.op.sound || c.link.empty()) return {};
  // The sound follows the picture, on a locked track too.
  for (size_t i : linkedPlaces(x.t, c.link)) {
    const Clip& other = x.t.clips[i];
    if (&other == &c || other.angles.empty()) continue;
    if (errs::Status st = switchTo(x.sources, x.t, x.t.clips.edit(i), target, *s, index); !st)
      return st;
  }
  return {};
}

}  // namespace tulvo::engine
