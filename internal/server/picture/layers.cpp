/*
 * Turns a timeline into a flat list of picture layers, bottom first, and computes how far a layer
 * has faded at a frame. LayersOf works dissolves into each layer's range and fade lengths, so Fade
 * needs nothing but those numbers.
 */
#include "internal/server/picture/layers.h"

#include <algorithm>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/model/clips.h"

namespace tulvo::picture {

// A fade of length 0 counts as fully shown, which also avoids dividing by zero. With A 45 and Up
// 10, frame 50 gives 0.5.
double Fade(const Layer& l, int64_t f) {
  const double up = l.Up > 0 ? std::clamp(double(f - l.A) / double(l.Up), 0.0, 1.0) : 1;
  const double down = l.Down > 0 ? std::clamp(double(l.B - f) / double(l.Down), 0.0, 1.0) : 1;
  return up * down;
}

std::vector<Layer> LayersOf(const engine::Sources& sources, const engine::Timeline& t) {
  std::vector<Layer> out;
  for (size_t rank = 0; rank < t.tracks.size(); ++rank) {
    const engine::Track& track = t.tracks[rank];
    if (track.kind != "video" || track.off) continue;
    for (const engine::Clip& c : t.clips) {
      if (c.track != track.id || c.off) continue;
      const engine::Source* src = nullptr;
      if (!engine::Made(c)) {
        src = sources.find(c.src);
        if (!src || src->media.empty()) continue;
      }
      Layer l{.C = &c,
              .Src = src,
              .A = c.at,
              .B = c.at + c.len,
              .Up = c.fade_in,
              .Down = c.fade_out,
              .Rank = static_cast<int>(rank)};
      if (const engine::Clip* prev = engine::Before(t, c); prev && c.dissolve > 0 && !prev->off) {
        const engine::Overlap o = engine::overlap(sources, prev, c);
        // The incoming clip alone carries the dissolve: a cut at 50 with 5 frames each side gives
        // A 45 and Up 10.
        if (o.before + o.after > 0) {
          l.A = c.at - o.before;
          l.Up = o.before + o.after;
        }
      }
      if (const engine::Clip* next = engine::After(t, c);
          next && next->dissolve > 0 && !next->off) {
        const engine::Overlap o = engine::overlap(sources, &c, *next);
        // The outgoing clip stays at full strength under the incoming one, so its own fade out is
        // dropped.
        if (o.after > 0) {
          l.B = c.at + c.len + o.after;
          l.Down = 0;
        }
      }
      out.push_back(l);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Layer& a, const Layer& b) {
    return a.Rank != b.Rank ? a.Rank < b.Rank : a.A < b.A;
  });
  return out;
}

}  // namespace tulvo::picture
