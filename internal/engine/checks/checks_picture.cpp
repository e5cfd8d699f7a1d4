// The checks of what the picture shows: the same source frames shown twice,
// and faces cut off at the frame's edge.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "internal/engine/checks/check_steps.h"
#include "internal/engine/eval/grade.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/eval/transform.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

bool apart(const Played& a, const Played& b) { return a.at >= b.end || b.at >= a.end; }

// A pinned picture's corners are placed one by one, which the face measure
// below does not follow.
bool pinned(const Clip& c) {
  if (c.layer && c.layer->pin) return true;
  auto it = c.anim.find("pin0x");
  return it != c.anim.end() && !it->second.empty();
}

// The smallest part of a face the clip shows at one of its sample frames,
// and that frame; frame -1 while every face shows whole.
struct Worst {
  double shown = 1;
  int64_t frame = -1;
};

Worst worstFace(const Timeline& t, const Clip& c, const Source& s) {
  // The picture fills the frame's height or its width, whichever it meets
  // first.
  double pw = 1, ph = 1;
  if (s.w > 0 && s.h > 0 && t.w > 0 && t.h > 0) {
    const double sa = static_cast<double>(s.w) / static_cast<double>(s.h);
    const double ta = static_cast<double>(t.w) / static_cast<double>(t.h);
    if (ta > sa)
      pw = sa / ta;
    else
      ph = ta / sa;
  }
  Worst worst;
  for (const int64_t f : {int64_t{0}, c.len / 2, std::max<int64_t>(0, c.len - 1)}) {
    const double at = static_cast<double>(f);
    const Transform tr = TransformAt(c, at, t.fps);
    // A turned picture's edges are not where this measures them.
    if (std::abs(tr.Rot) > 1 || std::abs(tr.RotX) > 1 || std::abs(tr.RotY) > 1) continue;
    const double sc = tr.Scale == 0 ? 1 : tr.Scale;
    const Crop k = CropAt(c, at);
    const int64_t src = static_cast<int64_t>(std::trunc(SrcFrame(c, at)));
    for (const Shot& shot : s.shots) {
      // Shots count at the source's rate, the clip's frames at the timeline's.
      if (atRate(shot.from, s, t.fps) > src || src > atRate(shot.to, s, t.fps)) continue;
      for (const Box& face : shot.faces) {
        if (!(face.w * face.h > 0)) continue;
        const double pl = std::max(face.x, k.left), pr = std::min(face.x + face.w, k.right);
        const double pt = std::max(face.y, k.top), pb = std::min(face.y + face.h, k.bottom);
        if (pl >= pr || pt >= pb) continue;
        const double L = (pl - 0.5) * pw * sc + tr.X + 0.5;
        const double R = (pr - 0.5) * pw * sc + tr.X + 0.5;
        const double T = (pt - 0.5) * ph * sc + tr.Y + 0.5;
        const double B = (pb - 0.5) * ph * sc + tr.Y + 0.5;
        const double vw = std::min(R, 1.0) - std::max(L, 0.0);
        const double vh = std::min(B, 1.0) - std::max(T, 0.0);
        // A face wholly outside the frame is not cut off by its edge.
        if (vw <= 0 || vh <= 0) continue;
        const double shown =
            vw / (R - L) * vh / (B - T) * (pr - pl) * (pb - pt) / (face.w * face.h);
        if (shown < worst.shown) worst = {shown, f};
      }
    }
  }
  return worst;
}

}  // namespace

const Source* picture(const Sources& sources, const Timeline& t, const Clip& c) {
  if (c.off || Made(c) || !c.track.starts_with("V")) return nullptr;
  const Track* tr = track(t, c.track);
  if (tr && tr->off) return nullptr;
  const Source* s = sources.find(c.src);
  return s && !s->still ? s : nullptr;
}

Played playOf(const Clip& c) { return {&c, c.at, End(c), c.in, c.in + Span(c)}; }

int64_t sharedFrames(const Played& a, const Played& b) {
  return std::min(a.hi, b.hi) - std::max(a.lo, b.lo);
}

// Less than a second again is a cut back to the same shot, not a repeat.
int64_t repeatLeast(const Timeline& t) { return std::max<int64_t>(1, textfmt::Round(t.fps)); }

void repeatCheck(const Sources& sources, const Timeline& t, std::span<const Played> head,
                 std::span<const Played> tail, size_t j, RepeatHull& seen,
                 std::vector<Finding>& out) {
  const Played& b = j < head.size() ? head[j] : tail[j - head.size()];
  if (j == 0) {
    seen = {b.lo, b.hi};
    return;
  }
  const int64_t least = repeatLeast(t);
  // The first play before b that shows some of its frames again.
  auto firstShown = [&](std::span<const Played> plays) -> const Played* {
    for (const Played& p : plays)
      if (apart(p, b) && sharedFrames(p, b) >= least) return &p;
    return nullptr;
  };
  // The hull of the frames seen so far skips plays that share none.
  if (std::min(b.hi, seen.hi) - std::max(b.lo, seen.lo) >= least) {
    const Played* p = firstShown(head.first(std::min(j, head.size())));
    if (!p && j > head.size()) p = firstShown(tail.first(j - head.size()));
    if (p)
      add(out, "repeat", b.c->id, b.at,
          "{} plays {:.1f} s of the same frames again, first seen at frame {}",
          BinName(sources, b.c->src),
          static_cast<double>(sharedFrames(*p, b)) / (t.fps > 0 ? t.fps : 1), p->at);
  }
  seen = {std::min(seen.lo, b.lo), std::max(seen.hi, b.hi)};
}

void repeatChecks(const Sources& sources, const Timeline& t, std::vector<Finding>& out) {
  std::map<std::string, std::vector<Played>> bySource;
  for (const Clip& c : t.clips)
    if (picture(sources, t, c)) bySource[c.src].push_back(playOf(c));

  for (auto& [id, plays] : bySource) {
    std::stable_sort(plays.begin(), plays.end(),
                     [](const Played& a, const Played& b) { return a.at < b.at; });
    RepeatHull seen;
    for (size_t j = 0; j < plays.size(); ++j) repeatCheck(sources, t, plays, {}, j, seen, out);
  }
}

void faceCheck(const Sources& sources, const Timeline& t, const Clip& c,
               std::vector<Finding>& out) {
  const Source* s = picture(sources, t, c);
  if (!s || s->shots.empty() || pinned(c)) return;
  const Worst w = worstFace(t, c, *s);
  // Less than seven tenths of a face reads as a face cut off.
  if (w.frame >= 0 && w.shown < 0.7)
    add(out, "face-edge", c.id, c.at + w.frame,
        "{} cuts a face off at the frame's edge: {:.0f}% of it shows", BinName(*s), w.shown * 100);
}

void faceChecks(const Sources& sources, const Timeline& t, std::vector<Finding>& out) {
  for (const Clip& c : t.clips) faceCheck(sources, t, c, out);
}

}  // namespace tulvo::engine
