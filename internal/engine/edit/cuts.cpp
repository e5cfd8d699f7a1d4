// The primitives that cut, empty and move clips and markers along a track.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

void moveKeys(Anim& anim, int64_t d) {
  for (auto& [name, keys] : anim)
    for (Key& k : keys) k.f = plus(k.f, d);
}

}  // namespace

void splitAt(Timeline& t, std::string_view track, int64_t f, Relink& relink) {
  // A track's clips do not overlap in the settled run, so it holds one at
  // most, and the clips after it are looked at one by one.
  const size_t run = SettledRun(t);
  auto [at, none] = ClipsOver(t, run, track, f, f);
  if (at == none) {
    // Frames first: they rule out nearly every clip without a string compare.
    at = static_cast<size_t>(
        std::find_if(t.clips.begin() + static_cast<std::ptrdiff_t>(run), t.clips.end(),
                     [&](const Clip& c) { return c.at < f && f < End(c) && c.track == track; }) -
        t.clips.begin());
    if (at == t.clips.size()) return;
  }
  Clip& c = t.clips.edit(at);
  const int64_t off = f - c.at;

  Clip right = c;
  right.id = newID(t, "c");
  right.at = f;
  right.in = plus(c.in, off);
  right.len = c.len - off;
  right.held_from.reset();

  if (c.speed != 0 || c.freeze || Ramped(c)) {
    const int64_t span = Span(c);
    const bool back = Rate(c) < 0;
    // The later part of a backwards clip shows the earlier source frames.
    right.in = back ? c.in : textfmt::Round(SrcFrame(c, static_cast<double>(off)));
    c.len = off;
    // A backwards left part still ends on the last frames of its old range.
    if (back && !c.freeze) c.in = plus(c.in, span - Span(c));
    right.in = std::clamp<int64_t>(right.in, 0, std::max<int64_t>(0, plus(c.in, span - 1)));
  }

  if (right.motion) moveKeys(right.motion->keys, -off);
  moveKeys(right.anim, -off);

  right.fade_in = 0;
  right.dissolve = 0;
  c.fade_out = 0;

  if (!c.link.empty()) {
    auto [entry, fresh] = relink.try_emplace(c.link);
    if (fresh) entry->second = newID(t, "l");
    right.link = entry->second;
  }
  c.len = off;
  t.clips.push_back(std::move(right));  // c is not used past this point
}

void clear(Timeline& t, std::string_view track, int64_t a, int64_t b, Relink& relink) {
  splitAt(t, track, a, relink);
  splitAt(t, track, b, relink);
  auto inside = [&](const Clip& c) { return c.at >= a && End(c) <= b && c.track == track; };
  const size_t run = SettledRun(t);
  if (run == 0) {
    t.clips.eraseIf(inside);
    return;
  }
  // Those of the settled run lie together; only the ends of the clips over
  // [a, b) can reach past it.
  auto [lo, hi] = ClipsOver(t, run, track, a, b);
  if (lo < hi && !inside(t.clips[lo])) ++lo;
  if (lo < hi && !inside(t.clips[hi - 1])) --hi;
  for (size_t i = t.clips.size(); i-- > run;)
    if (inside(t.clips[i])) t.clips.erase(i);
  t.clips.erase(lo, hi);
}

void shift(Timeline& t, std::string_view track, int64_t f, int64_t d) {
  for (size_t i = 0; i < t.clips.size(); ++i)
    if (const Clip& c = t.clips[i]; c.track == track && c.at >= f)
      t.clips.edit(i).at = plus(c.at, d);
}

void rippleShift(Timeline& t, std::string_view track, int64_t f, int64_t d, const IdSet& except,
                 const IdSet& batch) {
  std::vector<bool> moved(t.clips.size(), false);
  IdSet links;
  for (size_t i = 0; i < t.clips.size(); ++i) {
    const Clip& c = t.clips[i];
    if (c.track != track || except.contains(c.id) || c.at < f) continue;
    t.clips.edit(i).at = plus(c.at, d);
    moved[i] = true;
    if (!c.link.empty()) links.insert(c.link);
  }
  if (links.empty()) return;
  for (size_t i = 0; i < t.clips.size(); ++i) {
    const Clip& c = t.clips[i];
    if (moved[i] || c.link.empty() || !links.contains(c.link)) continue;
    if (except.contains(c.id) || batch.contains(c.track) || !writable(t, c.track)) continue;
    t.clips.edit(i).at = plus(c.at, d);
  }
}

void shiftMarkers(Timeline& t, int64_t f, int64_t d) {
  for (size_t i = 0; i < t.markers.size(); ++i)
    if (const int64_t at = t.markers[i].at; at >= f)
      t.markers.edit(i).at = std::max<int64_t>(0, plus(at, d));
}

}  // namespace tulvo::engine
