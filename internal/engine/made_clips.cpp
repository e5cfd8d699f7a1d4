// The commands that make clips with no source frames of their own.
#include <string>
#include <utility>

#include "internal/engine/apply.h"
#include "internal/engine/clip_making.h"
#include "internal/engine/frames.h"
#include "internal/engine/primitives.h"
#include "internal/engine/timeline.h"

namespace tulvo::engine {
namespace {

// The track a made clip over [at, at + len) goes on: the named one,
// emptied there first, or the one freeVideo gives.
errs::Result<std::string> placeMade(Ctx& x) {
  const int64_t a = x.op.at;
  const int64_t b = plus(a, x.op.len);
  if (x.op.track.empty()) return freeVideo(x.t, a, b);
  if (auto s = writable(x.t, x.op.track); !s) return s.error();
  if (track(x.t, x.op.track)->kind != "video") return fail("{} is not a video track", x.op.track);
  clear(x.t, x.op.track, a, b, x.relink);
  return x.op.track;
}

}  // namespace

errs::Status cmdAdjustment(Ctx& x) {
  if (x.op.len < 1 || x.op.at < 0)
    return fail("an adjustment layer needs a place (at) and a length (len)");
  if (x.op.len > kMadeLenMax)
    return fail("an adjustment layer is at most {} frames long", kMadeLenMax);
  auto tr = placeMade(x);
  if (!tr) return tr.error();
  Clip c;
  c.id = newID(x.t, "c");
  c.track = std::move(*tr);
  c.at = x.op.at;
  c.len = x.op.len;
  c.adjustment = true;
  x.t.clips.push_back(std::move(c));
  return {};
}

}  // namespace tulvo::engine
