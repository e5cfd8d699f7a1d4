// The checks of a clip's place on its track and of its source's presence.
#include <string>
#include <unordered_map>

#include "internal/engine/checks/check_steps.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {

namespace {

// A short sound used whole is meant to be short.
bool wholeSound(const ClipCheck& k) {
  const Clip& c = k.clip;
  const Source* s = k.sources.find(c.src);
  // A clip whose source isn't found is not a whole sound, so a short one is still reported as a
  // flash. Two frames of a two-frame sound pass; two frames of a longer one do not.
  return k.track.kind == "audio" && s && c.in == 0 && c.len >= s->frames;
}

// An empty media key plays the source's first picture version.
bool hasPicture(const Source& s, const std::string& key) {
  return key.empty() ? !s.media.empty() : media(s, key) != nullptr;
}

}  // namespace

void filterCheck(const Sources& sources, const Clip& c, std::vector<Finding>& out) {
  if (c.filter_refused.empty()) return;
  add(out, "filter", c.id, c.at, "the filter on {} was taken off and isn't run: {}",
      ClipName(sources, c), c.filter_refused);
}

// End is the first frame after a clip, so clips that touch raise neither finding. With the
// previous clip ending at 100, a start at 98 is an overlap and a start at 105 on V1 is a gap of 5
// frames, placed at 100 where the black begins. With no previous clip, neither check runs.
void edgeChecks(const ClipCheck& k) {
  const Clip& c = k.clip;
  const std::string name = BinName(k.sources, c.src);
  if (k.prev && c.at < End(*k.prev))
    add(k.out, "overlap", c.id, c.at, "{} overlaps {} on {}", name, BinName(k.sources, k.prev->src),
        k.track.id);
  if (k.track.id == "V1" && k.prev && End(*k.prev) < c.at)
    add(k.out, "gaps", c.id, End(*k.prev), "{} frames of black before {}", c.at - End(*k.prev),
        name);
  if (c.len <= 2 && !c.off && !wholeSound(k))
    add(k.out, "flash", c.id, c.at, "{} on {} is {} frame{} long", name, k.track.id, c.len,
        c.len == 1 ? "" : "s");
  if (c.dissolve > 0) {
    if (const Clip* p = Before(k.t, c)) {
      const Overlap o = overlap(k.sources, p, c);
      // The spare frames on both sides count together: a dissolve of 24 with 8 before and 10 after
      // is 6 short.
      if (o.before + o.after < c.dissolve)
        add(k.out, "dissolve", c.id, c.at, "the dissolve into {} is {} frames short of handles",
            ClipName(k.sources, c), c.dissolve - o.before - o.after);
    } else {
      add(k.out, "dissolve", c.id, c.at, "the dissolve into {} has no clip before it",
          ClipName(k.sources, c));
    }
  }
}

// Returns the source only when the clip can play from it; null makes placedChecks skip the checks
// that need its frames. Running past the end is reported, but the source is still returned.
const Source* offlineCheck(const ClipCheck& k) {
  const Clip& c = k.clip;
  const Source* s = k.sources.find(c.src);
  // The test for a missing source must come first, as the others read through s.
  const bool offline = !s || (k.track.kind == "video" && !hasPicture(*s, c.media)) ||
                       (k.track.kind == "audio" && s->audio.empty());
  if (offline) {
    add(k.out, "offline", c.id, c.at, "{} on {} is offline", BinName(k.sources, c.src), k.track.id);
    return nullptr;
  }
  if (s->frames < plus(c.in, Span(c)))
    add(k.out, "offline", c.id, c.at, "{} on {} runs past the end of its media", BinName(*s),
        k.track.id);
  return s;
}

void placedChecks(const ClipCheck& k) {
  edgeChecks(k);
  if (IsTitle(k.clip)) {
    titleChecks(k.t, k.clip, k.out);
  } else if (!IsMotion(k.clip) && !IsAdjustment(k.clip)) {
    if (const Source* s = offlineCheck(k)) {
      shotChanges(k, *s);
      midLines(k, *s);
    }
  }
}

void syncCheck(const Sources& sources, const Clip& first, const Clip& x,
               std::vector<Finding>& out) {
  if (&first == &x || x.src != first.src) return;
  // at - in is where the source's frame 0 would fall on the timeline, so clips of one source in
  // sync agree on it. With the first at 100 from 20 and x at 103 from 20, that is 80 and 83: a
  // drift of +3. Clips of different sources have no common zero and are left out above.
  const int64_t drift = (x.at - x.in) - (first.at - first.in);
  if (drift != 0)
    add(out, "sync", x.id, x.at, "{} on {} is {:+d} frames out of sync", BinName(sources, x.src),
        x.track, drift);
}

void syncChecks(const Sources& sources, const Timeline& t, std::vector<Finding>& out) {
  // The first clip of each link is the one the others are measured from.
  std::unordered_map<std::string_view, const Clip*> first;
  for (const Clip& x : t.clips) {
    if (x.link.empty()) continue;
    // try_emplace keeps the entry already there, so the first clip in list order stays the
    // reference. That clip then meets itself, which syncCheck skips.
    auto it = first.try_emplace(x.link, &x).first;
    syncCheck(sources, *it->second, x, out);
  }
}

}  // namespace tulvo::engine
