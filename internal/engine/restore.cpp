#include <string>
#include <utility>

#include "internal/engine/apply.h"
#include "internal/engine/structure.h"
#include "internal/engine/timeline.h"

namespace tulvo::engine {

errs::Status cmdRestore(Ctx& x) {
  Clip* c = clip(x.t, x.op.clip);
  if (!c || !x.op.whole) return fail("restore names a clip and whole");
  // The filter allow-list is not in the engine yet, and a filter must not
  // enter a timeline unchecked.
  if (!x.op.whole->filter.empty()) return fail("a restored picture filter can't be checked yet");
  Clip whole = *x.op.whole;
  whole.id = std::move(c->id);
  whole.track = std::move(c->track);
  whole.src = std::move(c->src);
  whole.media = std::move(c->media);
  whole.at = c->at;
  whole.in = c->in;
  whole.len = c->len;
  whole.link = std::move(c->link);
  *c = std::move(whole);
  return {};
}

}  // namespace tulvo::engine
