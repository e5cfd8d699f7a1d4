/*
 * Scales the frame counts of clips, titles and markers by new rate over old, rounding each on its
 * own, then sets the new rate and start. Scale carries the factor and serves single counts, key
 * lists and keyed maps alike.
 */
#include "internal/engine/edit/retime.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "internal/engine/model/frames.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

struct Scale {
  double k;
  int64_t operator()(int64_t x) const { return textfmt::Round(static_cast<double>(x) * k); }
  void keys(std::vector<Key>& list) const {
    for (Key& key : list) key.f = (*this)(key.f);
  }
  void keys(Anim& anim) const {
    for (auto& [name, list] : anim) keys(list);
  }
};

void title(Title& ti, const Scale& r) {
  ti.in_len = r(ti.in_len);
  ti.out_len = r(ti.out_len);
  ti.stagger = r(ti.stagger);
  for (int64_t& f : ti.word_at) f = r(f);
  r.keys(ti.path_keys);
  for (UnitMove& m : ti.per) {
    m.stagger = r(m.stagger);
    r.keys(m.keys);
  }
}

}  // namespace

void retime(Timeline& t, double fps) {
  const Scale r{fps / t.fps};
  for (size_t i = 0; i < t.clips.size(); ++i) {
    Clip& c = t.clips.edit(i);
    // Taken before c.at is overwritten, since it needs the old start and length.
    const int64_t end = r(plus(c.at, c.len));
    c.at = r(c.at);
    c.len = std::max<int64_t>(1, plus(end, -c.at));
    c.in = r(c.in);
    c.fade_in = r(c.fade_in);
    c.fade_out = r(c.fade_out);
    c.dissolve = r(c.dissolve);
    r.keys(c.anim);
    // Held frames, angle offsets and motion and title keys count frames
    // too: left alone they would show other frames after the change.
    if (c.held_from) c.held_from = r(*c.held_from);
    for (Angle& a : c.angles) a.offset = r(a.offset);
    if (c.motion) r.keys(c.motion->keys);
    if (c.title) title(*c.title, r);
    // Compares converted values: fades of 2 and 1 in 3 frames, halved from frame 1, become 1 and 1
    // in a single frame, so both go.
    if (c.len < plus(c.fade_in, c.fade_out)) c.fade_in = c.fade_out = 0;
  }
  for (size_t i = 0; i < t.markers.size(); ++i) {
    Marker& m = t.markers.edit(i);
    m.at = r(m.at);
    m.len = r(m.len);
  }
  t.fps = fps;
  t.start = textfmt::nominal(fps) * 3600;
}

}  // namespace tulvo::engine
