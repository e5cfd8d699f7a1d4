/*
 * Slides a clip's source under its fixed place so that the asked source frame shows at the asked
 * record frame, and takes along the linked partners that were in step. The refusals all come
 * before the first write.
 */
#include <cstdint>
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/structure.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

errs::Status cmdLand(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  Clip& c = **got;
  if (errs::Status s = writable(x.t, c.track); !s) return s;
  const std::string name = ClipName(x.sources, c);
  if (c.src.empty() || c.freeze || c.speed < 0)
    return fail("{} has no source playing forwards to land", name);
  const int64_t at = x.op.at;
  if (at < c.at || at >= End(c))
    return fail("at {} is outside {} ({} to {})", at, name, c.at, End(c) - 1);

  const double shown = SrcFrame(c, static_cast<double>(at - c.at));
  // The offset from the in point already includes the speed: with the clip at 200, in 100 and
  // speed 2, record frame 210 shows source frame 120, so landing 500 there gives in 500 - 20 =
  // 480.
  const int64_t in = plus(x.op.in, -textfmt::Round(shown - static_cast<double>(c.in)));
  const int64_t span = Span(c);
  const Source* s = x.sources.find(c.src);
  if (in < 0 || (s && !s->still && s->frames < plus(in, span)))
    return fail("{} can't land there: it would need its source from frame {} for {} frames", name,
                in, span);

  // Partners of the same source and in slide with it; those on locked
  // tracks are left as they are.
  const int64_t was = c.in;
  for (size_t i : linkedPlaces(x.t, c.link)) {
    const Clip& o = x.t.clips[i];
    // Partners are matched by the in point of before the move; the new one would not find them.
    if (&o == &c || o.src != c.src || o.in != was) continue;
    if (writable(x.t, o.track)) x.t.clips.edit(i).in = in;
  }
  c.in = in;
  return {};
}

}  // namespace tulvo::engine
