/*
 * Handles the operations that add, remove, change and restore a timeline's tracks. Each handler
 * works straight on the timeline held in the context and returns an empty status or the reason for
 * refusal. Removal and setting changes check their input here, while adding leaves the kind and
 * the new id to addTrack.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/structure.h"
#include "internal/engine/edit/tracks.h"
#include "internal/engine/eval/audio_effects.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {

errs::Status cmdTrackAdd(Ctx& x) {
  auto id = addTrack(x.t, x.op.kind);
  if (!id) return id.error();
  return {};
}

errs::Status cmdTrackRemove(Ctx& x) {
  const Track* tr = track(x.t, x.op.track);
  if (!tr) return fail("no track {}", x.op.track);
  if (tr->lock) return fail("{} is locked", tr->id);
  if (x.t.tracks.size() == 1) return fail("a timeline keeps one track at least");
  // The id is copied because tr points into the vector that the last erase shifts.
  const std::string id = tr->id;

  // Links are gathered before the clips go, since afterwards nothing tells which groups lost a
  // member.
  std::set<std::string, std::less<>> broken;
  for (const Clip& c : x.t.clips)
    if (c.track == id && !c.link.empty()) broken.insert(c.link);
  x.t.clips.eraseIf([&](const Clip& c) { return c.track == id; });
  // Partners left on other tracks are no longer linked, also to each other.
  for (size_t i = 0; i < x.t.clips.size(); ++i)
    if (broken.contains(x.t.clips[i].link)) x.t.clips.edit(i).link.clear();
  std::erase_if(x.t.tracks, [&](const Track& t) { return t.id == id; });
  return {};
}

errs::Status cmdTrackSet(Ctx& x) {
  Track* tr = track(x.t, x.op.track);
  if (!tr) return fail("no track {}", x.op.track);
  const Op& o = x.op;
  if (o.solo) tr->solo = *o.solo;
  if (o.pan) {
    // Written as a negated range so that NaN is refused too.
    if (!(*o.pan >= -1 && *o.pan <= 1)) return fail("pan is -1 to 1");
    tr->pan = *o.pan;
  }
  if (o.afx) {
    if (auto st = checkAFX(*o.afx); !st) return st;
    tr->fx = *o.afx;
  }
  if (o.lock) tr->lock = *o.lock;
  if (o.mute) tr->mute = *o.mute;
  if (o.off) tr->off = *o.off;
  if (o.gain) {
    if (tr->kind != "audio") return fail("{} is not a sound track", tr->id);
    if (!(*o.gain >= -60 && *o.gain <= 12)) return fail("a track's level is -60 to +12 dB");
    tr->gain = *o.gain;
  }
  return {};
}

errs::Status cmdTrackRestore(Ctx& x) {
  Track* tr = track(x.t, x.op.track);
  if (!tr || !x.op.whole_track) return fail("track_restore names a track and whole_track");
  Track whole = *x.op.whole_track;
  // The track keeps its own id and kind, so clips naming it still find it.
  whole.id = tr->id;
  whole.kind = tr->kind;
  *tr = std::move(whole);
  return {};
}

}  // namespace tulvo::engine
