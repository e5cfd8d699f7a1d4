/*
 * Goes through the clips that share the given clip's link and writes the command's fades and
 * dissolve to those on other, writable tracks, fitting each value to the partner.
 */
#include "internal/engine/edit/fade_linked.h"

#include <algorithm>
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/dissolve.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {

void fadeLinked(const Sources& sources, Timeline& t, std::string_view id, const Op& op) {
  const Clip* c = clip(t, id);
  if (c == nullptr || c->link.empty()) return;
  // Link and track are copied before the loop edits the list, so neither relies on c staying
  // valid.
  const std::string link = c->link;
  const std::string own = c->track;
  for (size_t i : linkedPlaces(t, link)) {
    const Clip& q = t.clips[i];
    if (q.id == id || q.track == own || !writable(t, q.track)) continue;
    Clip& p = t.clips.edit(i);
    if (op.fade_in || op.fade_out) {
      p.fade_in = std::min(op.fade_in.value_or(p.fade_in), p.len);
      // The fade in is settled first and the fade out gets what is left: with len 20, a fade in of
      // 15 cuts a fade out of 10 to 5.
      p.fade_out = std::min(op.fade_out.value_or(p.fade_out), p.len - p.fade_in);
    }
    if (!op.dissolve) continue;
    const int64_t d = *op.dissolve;
    if (d <= 0) {
      // Removing a dissolve needs no handles, so nothing is measured.
      p.dissolve = d;
      continue;
    }
    const Clip* before = Before(t, p);
    if (before == nullptr) continue;
    // The length is tried on a copy, so p keeps its old dissolve when the two handles together
    // fall short of d.
    Clip asked = p;
    asked.dissolve = d;
    const Overlap o = overlap(sources, before, asked);
    if (plus(o.before, o.after) >= d) p.dissolve = d;
  }
}

}  // namespace tulvo::engine
