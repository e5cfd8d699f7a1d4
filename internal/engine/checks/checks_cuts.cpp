// The checks of where a clip's edges fall in its source: a picture cut
// inside a clip, and a sound edge inside a spoken line.
#include <cmath>
#include <string>
#include <vector>

#include "internal/engine/checks/check_steps.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

// b carries on the sound of a: same source, touching, no frame skipped.
bool continues(const Clip* a, const Clip* b) {
  return a && b && a->src == b->src && End(*a) == b->at && a->in + a->len == b->in;
}

}  // namespace

void shotChanges(const ClipCheck& k, const Source& s) {
  const Clip& c = k.clip;
  if (k.track.kind != "video" || c.freeze || !(s.fps > 0)) return;
  const int64_t span = Span(c);
  const double rate = Rate(c);
  for (int64_t cut : s.index.cuts) {
    const int64_t f = atRate(cut, s, k.t.fps);
    // The first two and last two frames shown are the cut itself.
    if (!(c.in + 1 < f && f < c.in + span - 1)) continue;
    int64_t off = textfmt::Round(static_cast<double>(f - c.in) / std::abs(rate));
    if (rate < 0) off = c.len - off;
    add(k.out, "shot-change", c.id + ":" + std::to_string(f), c.at + off,
        "{} changes shot inside the clip, {} frames in", BinName(s), off);
  }
}

void midLines(const ClipCheck& k, const Source& s) {
  const Clip& c = k.clip;
  if (k.track.kind != "audio" || c.off) return;
  std::vector<int64_t> edges;
  if (!continues(k.prev, &c)) edges.push_back(c.in);
  if (!continues(&c, k.next)) edges.push_back(c.in + c.len);
  for (const Line& line : s.lines) {
    // Lines count at the source's rate, the clip's frames at the timeline's.
    const int64_t in = atRate(line.in, s, k.t.fps);
    const int64_t out = atRate(line.out, s, k.t.fps);
    for (int64_t edge : edges) {
      if (!(in + 2 < edge && edge < out - 2)) continue;
      add(k.out, "mid-line", c.id + ":" + std::to_string(edge - c.in), c.at + edge - c.in,
          "{} is cut mid-line: \"{}\"", BinName(s), textfmt::Short(line.text));
    }
  }
}

}  // namespace tulvo::engine
