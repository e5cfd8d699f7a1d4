/*
 * Carries out the commands that cut source frames in, swap a clip's frames, and take ranges or
 * clips off. Insert and overwrite share one routine, lift and extract another; a flag picks
 * whether the rest of the timeline moves. Each command reads its arguments from x.op and edits x.t
 * in place, and the refusals come before the first edit, so a failed command leaves the timeline
 * as it was. Cuts pass x.relink along, so right-hand pieces of one link stay linked across tracks.
 */
#include "internal/engine/edit/placement.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/edit/ripple.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

errs::Status cutIn(Ctx& x, bool insert) {
  auto range = sourceRange(x.sources, x.op);
  if (!range) return range.error();
  const Source& s = *range->source;
  auto d = dest(x.t, s, x.op);
  if (!d) return d.error();
  const int64_t at = x.op.at, len = x.op.len;
  if (insert) {
    // The split must precede the shift: shift moves clips that start at the frame or later, so a
    // clip running across it would stay and overlap the new one. Tracks outside the destination
    // open too, which keeps them in step.
    for (const std::string& tr : unlocked(x.t, "")) {
      splitAt(x.t, tr, at, x.relink);
      shift(x.t, tr, at, len);
    }
    shiftMarkers(x.t, at, len);
  } else {
    // Overwrite touches only the destination tracks; later clips and the markers keep their
    // places.
    if (!d->video.empty()) clear(x.t, d->video, at, plus(at, len), x.relink);
    if (!d->audio.empty()) clear(x.t, d->audio, at, plus(at, len), x.relink);
  }
  place(x.t, s, range->media, d->video, d->audio, x.op.in, len, at);
  return {};
}

// A track named twice is worked once: a second extract of it would take
// out frames that were never in the range.
std::vector<std::string> once(std::vector<std::string> tracks) {
  std::vector<std::string> out;
  for (std::string& id : tracks)
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  return out;
}

errs::Status takeOut(Ctx& x, bool close) {
  const int64_t from = x.op.from, to = x.op.to;
  if (from < 0 || from >= to) return fail("the range {}–{} is empty", from, to);
  auto tracks = targets(x.t, x.op.tracks);
  if (!tracks) return tracks.error();
  for (const std::string& tr : once(std::move(*tracks))) {
    clear(x.t, tr, from, to, x.relink);
    // The move is negative: for [10, 20), whatever starts at 20 or later moves by -10. Clearing
    // first leaves a crossing clip's right piece starting exactly at 20, so it moves too.
    if (close) shift(x.t, tr, to, from - to);
  }
  // Markers follow only when every track closes up.
  if (close && x.op.tracks.empty()) shiftMarkers(x.t, to, from - to);
  return {};
}

}  // namespace

errs::Status cmdInsert(Ctx& x) { return cutIn(x, true); }

errs::Status cmdOverwrite(Ctx& x) { return cutIn(x, false); }

errs::Status cmdReplace(Ctx& x) {
  auto got = get(x.t, x.op.clip);
  if (!got) return got.error();
  Clip& c = **got;
  if (errs::Status s = writable(x.t, c.track); !s) return s;
  const std::string name = ClipName(x.sources, c);
  if (IsTitle(c))
    return Hinted(fail("{} is a title, so it can’t take a source’s frames", name),
                  "change its text with set");
  if (IsMotion(c))
    return Hinted(fail("{} is a motion clip, so it can’t take a source’s frames", name),
                  "change it with motion.set");
  if (IsAdjustment(c))
    return fail("{} has no picture of its own, so it can’t take a source’s frames", name);

  const Source* s = x.sources.find(x.op.src);
  if (!s) return fail("no source {}", x.op.src);
  // The length comes from the clip, not the op, so timing never changes: a 100-frame clip from
  // frame 5 needs source frames 5 to 105, the end excluded.
  const int64_t in = x.op.in, end = plus(x.op.in, c.len);
  if (in < 0 || end > s->frames) return fail("{} has no frames {}–{}", BinName(*s), in, end);

  // Stays empty for a sound clip, which drops any version the clip carried before.
  std::string version;
  if (track(x.t, c.track)->kind == "video") {
    version = x.op.media;
    if (version.empty()) {
      if (!HasVideo(*s)) return fail("{} has no picture", BinName(*s));
      version = s->media.front().key;
    }
    if (!media(*s, version)) return fail("{} has no {}", BinName(*s), version);
  } else if (!HasAudio(*s)) {
    return fail("{} has no sound", BinName(*s));
  }
  c.src = s->id;
  c.media = std::move(version);
  c.in = in;
  return {};
}

errs::Status cmdLift(Ctx& x) { return takeOut(x, false); }

errs::Status cmdExtract(Ctx& x) { return takeOut(x, true); }

errs::Status cmdDelete(Ctx& x) {
  std::vector<std::string> names = x.op.clips;
  if (!x.op.clip.empty()) names.push_back(x.op.clip);
  if (names.empty()) return fail("no clips named");

  // A set of pointers, so naming two clips of one group counts each once. The pointers hold only
  // until the erase below.
  std::unordered_set<const Clip*> gone;
  for (const std::string& id : names) {
    auto group = getLinked(x.t, id);
    if (!group) return group.error();
    gone.insert(group->begin(), group->end());
  }
  // Copied before the erase, because the ripple still needs each clip's track, end and length.
  std::vector<Clip> removed;
  for (const Clip& c : x.t.clips)
    if (gone.contains(&c)) removed.push_back(c);
  x.t.clips.eraseIf([&](const Clip& c) { return gone.contains(&c); });
  if (!x.op.ripple) return {};

  IdSet batch;
  for (const Clip& c : removed) batch.insert(c.track);
  // From the latest gap back, so every earlier gap is still where it was
  // when its turn comes.
  std::stable_sort(removed.begin(), removed.end(),
                   [](const Clip& a, const Clip& b) { return a.at > b.at; });
  Ripple ripple({}, std::move(batch));
  // With gaps [0, 10) and [20, 30), a clip at 40 goes to 30 on the first pass and to 20 on the
  // second.
  for (const Clip& c : removed) ripple.shift(x.t, c.track, End(c), -c.len);
  return {};
}

}  // namespace tulvo::engine
