// The commands that cut clips: split, and hold, which cuts a held frame in.
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/trim.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// The clip shows one source frame, on its own.
void freezeOn(Clip& c, int64_t frame) {
  c.in = frame;
  c.freeze = true;
  // The constant speed and its keys go together, so no key can set the held frame running again.
  c.speed = 0;
  c.link.clear();
  c.anim.erase("speed");
}

}  // namespace

errs::Status cmdSplit(Ctx& x) {
  auto tracks = targets(x.t, x.op.tracks);
  if (!tracks) return tracks.error();
  bool cut = false;
  for (const std::string& tr : *tracks) {
    // A cut is noticed by the number of clips growing. One track that was cut is enough; the
    // command fails only when none was.
    const size_t n = x.t.clips.size();
    splitAt(x.t, tr, x.op.at, x.relink);
    cut = cut || x.t.clips.size() != n;
  }
  if (!cut) return fail("no clip under frame {} to cut", x.op.at);
  return {};
}

errs::Status cmdHold(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  Clip* c = *got;
  if (errs::Status s = writable(x.t, c->track); !s) return s;
  const std::string name = ClipName(x.sources, *c);
  if (Made(*c) || c->src.empty())
    return fail("{} is not a picture from a source; only a video's frame can be held", name);
  const Source* s = x.sources.find(c->src);
  if (!s || s->still) return fail("{} is a still: it holds already", name);
  const int64_t at = x.op.at, len = x.op.len;
  // The last frame on the clip is End - 1: a clip at 10 with its end at 50 takes 10 to 49 and
  // refuses 50.
  if (at < c->at || at >= End(*c))
    return fail("frame {} is not on {} ({}–{})", at, name, c->at, End(*c) - 1);
  if (len < 0) return fail("len is the frames to hold, above 0 (none holds the rest of the clip)");
  // Read before any cut or shift, while at - c->at is still the offset into the whole clip.
  const int64_t frame = heldSource(*c, at - c->at, x.sources);
  // Cutting appends clips, so c is not used past a cut.
  const std::string id = c->id, track = c->track;

  if (len > 0) {
    for (const std::string& tr : unlocked(x.t, "")) {
      splitAt(x.t, tr, at, x.relink);
      shift(x.t, tr, at, len);
    }
    shiftMarkers(x.t, at, len);
    // After the shift the rest of the clip starts at at + len, and the held clip is copied from
    // it. If no clip is found there, the part still carrying the old id serves instead.
    const Clip* from = clipAt(x.t, track, plus(at, len));
    Clip held = from ? *from : *clip(x.t, id);
    held.id = newID(x.t, "c");
    held.at = at;
    held.len = len;
    held.fade_in = held.fade_out = held.dissolve = 0;
    held.held_from.reset();
    freezeOn(held, frame);
    x.t.clips.push_back(std::move(held));
    return {};
  }

  if (c->freeze) return fail("{} holds a frame already", name);
  if (at > c->at) {
    splitAt(x.t, track, at, x.relink);
    // Looked up again because the cut may have moved the clips; from here on c is the part that
    // starts at the held frame.
    c = clipAt(x.t, track, at);
  } else if (frame != c->in) {
    // Keeps the old in point, which freezeOn is about to overwrite.
    c->held_from = c->in;
  }
  freezeOn(*c, frame);
  return {};
}

}  // namespace tulvo::engine
