// The set command: the clip's own fields, then each group of field rules
// in its fixed order.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/fade_linked.h"
#include "internal/engine/edit/finish.h"
#include "internal/engine/edit/layer_fields.h"
#include "internal/engine/edit/look_fields.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using FieldRules = errs::Status (*)(Ctx&, Clip&);

errs::Status look(Ctx& x, Clip& c) { return setLook(x.sources, x.t, c, x.op); }
errs::Status layer(Ctx& x, Clip& c) { return setLayer(x.t, c, x.op); }
errs::Status finish(Ctx& x, Clip& c) { return setFinish(x.sources, x.t, c, x.op); }

// The groups of field rules, in the order set runs them.
constexpr std::array<FieldRules, 3> kGroups{look, layer, finish};

errs::Status setMedia(Ctx& x, Clip& c) {
  const std::string& key = x.op.media;
  const Source* s = x.sources.find(c.src);
  const bool found = s != nullptr && std::any_of(s->media.begin(), s->media.end(),
                                                 [&](const Media& m) { return m.key == key; });
  // A clip with no source at all (a title) is named as a clip: an empty
  // name would leave the sentence without a subject.
  if (!found)
    return fail("{} has no {}", c.src.empty() ? ClipName(x.sources, c) : BinName(x.sources, c.src),
                key);
  const Track* tr = track(x.t, c.track);
  if (tr == nullptr || tr->kind != "video")
    return fail("{} is a sound clip", ClipName(x.sources, c));
  c.media = key;
  return {};
}

// A speed ramp must stay within the source on both sides of the in point.
errs::Status rampRoom(const Sources& sources, const Clip& c) {
  const Source* s = sources.find(c.src);
  if (s == nullptr || s->still) return {};
  const int64_t span = Span(c);
  if (s->frames < plus(span, c.in))
    return fail("that ramp needs {} source frames from {}'s in point, and {} has {}", span,
                ClipName(sources, c), BinName(*s), s->frames - c.in);
  const double lowest = rampExtent(c).lowest;
  if (static_cast<int64_t>(std::floor(lowest)) + c.in < 0)
    return fail("that ramp runs {} frames back from {}'s in point, and it has {} before it",
                static_cast<int64_t>(-lowest), ClipName(sources, c), c.in);
  return {};
}

}  // namespace

errs::Status cmdSet(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  Clip& c = **got;
  if (auto s = writable(x.t, c.track); !s) return s;
  if (!x.op.media.empty())
    if (auto s = setMedia(x, c); !s) return s;
  if (x.op.gain) {
    if (!(*x.op.gain >= -60 && *x.op.gain <= 24)) return fail("gain is -60 to +24 dB");
    c.gain = *x.op.gain;
  }
  if (x.op.off) c.off = *x.op.off;
  if (x.op.motion) {
    if (!IsMotion(c)) return fail("{} is not a motion clip", ClipName(x.sources, c));
    if (auto s = checkMotion(x.t, x.op.motion.get()); !s) return s;
    c.motion = CloneMotion(x.op.motion);
  }
  for (FieldRules rules : kGroups)
    if (auto s = rules(x, c); !s) return s;
  if (x.op.linked) fadeLinked(x.sources, x.t, c.id, x.op);
  if (x.op.anim.contains("speed")) return rampRoom(x.sources, c);
  return {};
}

}  // namespace tulvo::engine
