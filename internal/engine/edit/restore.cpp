/*
 * Gives a clip the fields of a supplied whole clip but keeps its own id, track, source, place,
 * length and link, then runs dropFilter on the result.
 */
#include <string>
#include <utility>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/structure.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {

errs::Status cmdRestore(Ctx& x) {
  Clip* c = clip(x.t, x.op.clip);
  if (!c || !x.op.whole) return fail("restore names a clip and whole");
  Clip whole = *x.op.whole;
  // These moves empty c's strings, which all of c being replaced below makes harmless.
  whole.id = std::move(c->id);
  whole.track = std::move(c->track);
  whole.src = std::move(c->src);
  whole.media = std::move(c->media);
  whole.at = c->at;
  whole.in = c->in;
  whole.len = c->len;
  whole.link = std::move(c->link);
  *c = std::move(whole);
  dropFilter(*c);
  return {};
}

}  // namespace tulvo::engine
