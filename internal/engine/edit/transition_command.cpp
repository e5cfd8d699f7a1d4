// The transition command: a named cut into a clip from the clip before it.
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/fade_linked.h"
#include "internal/engine/edit/look_fields.h"
#include "internal/engine/edit/transitions.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {

errs::Status cmdTransition(Ctx& x) {
  Clip* c = clip(x.t, x.op.clip);
  if (c == nullptr) return fail("no clip {}", x.op.clip);
  if (auto s = writable(x.t, c->track); !s) return s;
  if (track(x.t, c->track)->kind != "video")
    return fail("{} has no picture", ClipName(x.sources, *c));
  const std::string& dir = x.op.dir;
  if (!dir.empty() && dir != "left" && dir != "right" && dir != "up" && dir != "down")
    return fail("dir is left, right, up or down");
  const std::string id = c->id;
  auto dissolve = [&x](Clip& d, int64_t n) {
    Op look;
    look.dissolve = n;
    return setLook(x.sources, x.t, d, look);
  };
  if (auto s = transition(x.sources, x.t, *c, x.op.kind, x.op.len, dir, x.op.color, dissolve); !s)
    return s;
  // Found again: a transition may add clips, which moves them in memory.
  const Clip* done = clip(x.t, id);
  if (x.op.linked && x.op.kind == "dissolve" && done != nullptr) {
    Op carried;
    carried.dissolve = done->dissolve;
    fadeLinked(x.sources, x.t, id, carried);
  }
  return {};
}

}  // namespace tulvo::engine
