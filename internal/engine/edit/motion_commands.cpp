// The commands that write moves onto a clip as keys: a named camera move,
// and keeping a tracked subject in the middle of the frame.
#include <algorithm>
#include <string>
#include <string_view>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/camera_moves.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/follow.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// The frames a move of this kind takes when the command gives no length;
// 0 for the rest of the clip.
int64_t moveLen(std::string_view kind) {
  if (kind == "pop" || kind == "whip_in" || kind == "whip_out") return 6;
  if (kind == "slam") return 5;
  if (kind == "shake") return 10;
  if (kind == "spin_in") return 8;
  return 0;
}

}  // namespace

errs::Status cmdMotion(Ctx& x) {
  Clip* c = clip(x.t, x.op.clip);
  if (c == nullptr) return fail("no clip {}", x.op.clip);
  if (auto s = writable(x.t, c->track); !s) return s;
  const std::string name = ClipName(x.sources, *c);
  if (track(x.t, c->track)->kind != "video") return fail("{} has no picture", name);
  const std::string& dir = x.op.dir;
  if (!dir.empty() && dir != "left" && dir != "right" && dir != "up" && dir != "down")
    return fail("dir is left, right, up or down");
  int64_t start = x.op.at < 1 ? c->at : x.op.at;
  if (start < c->at || start >= End(*c))
    return fail("at {} is outside {} ({}–{})", start, name, c->at, End(*c));
  int64_t len = x.op.len >= 1 ? x.op.len : moveLen(x.op.kind);
  if (len < 1) len = End(*c) - start;
  if (x.op.kind == "whip_out" && x.op.at < 1) {
    len = std::min(len, c->len);
    start = End(*c) - len;
  }
  return motion(*c, x.op.kind, start - c->at, len, dir, x.op.amount);
}

errs::Status cmdFollow(Ctx& x) {
  Clip* c = clip(x.t, x.op.clip);
  if (c == nullptr) return fail("no clip {}", x.op.clip);
  if (auto s = writable(x.t, c->track); !s) return s;
  const Source* s = IsTitle(*c) ? nullptr : x.sources.find(c->src);
  if (s == nullptr || s->w <= 0 || s->h <= 0)
    return fail("{} has no picture to follow in", ClipName(x.sources, *c));
  if (x.op.path.empty())
    return fail("follow needs a path: a list of {{in, x, y}}, from track.subject");
  const double frameAspect = static_cast<double>(x.t.w) / static_cast<double>(x.t.h);
  const double pictureAspect = static_cast<double>(s->w) / static_cast<double>(s->h);
  // The part of the frame the picture covers at scale 1.
  double pw = 1;
  double ph = 1;
  if (frameAspect > pictureAspect) {
    pw = pictureAspect / frameAspect;
  } else {
    ph = frameAspect / pictureAspect;
  }
  const double least = std::max(1 / pw, 1 / ph);
  double scale = least;
  if (x.op.scale) {
    scale = *x.op.scale;
    if (scale < least - 0.000001)
      return fail(
          "scale {:.2f} leaves a gap: this picture needs at least {:.2f} to cover the frame", scale,
          least);
    if (scale > 10) return fail("scale is up to 10");
  }
  follow(*c, x.op.path, scale, pw, ph);
  return {};
}

}  // namespace tulvo::engine
