// The checks of what the picture shows: the same source frames shown twice.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "internal/engine/check_steps.h"
#include "internal/engine/clips.h"
#include "internal/engine/speed.h"
#include "internal/engine/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

// A clip's place on the timeline and the source frames it shows.
struct Played {
  const Clip* c = nullptr;
  int64_t at = 0;
  int64_t end = 0;
  int64_t lo = 0;
  int64_t hi = 0;
};

int64_t shared(const Played& a, const Played& b) {
  return std::min(a.hi, b.hi) - std::max(a.lo, b.lo);
}

bool apart(const Played& a, const Played& b) { return a.at >= b.end || b.at >= a.end; }

}  // namespace

const Source* picture(const Sources& sources, const Timeline& t, const Clip& c) {
  if (c.off || Made(c) || !c.track.starts_with("V")) return nullptr;
  const Track* tr = track(t, c.track);
  if (tr && tr->off) return nullptr;
  const Source* s = sources.find(c.src);
  return s && !s->still ? s : nullptr;
}

void repeatChecks(const Sources& sources, const Timeline& t, std::vector<Finding>& out) {
  // Less than a second again is a cut back to the same shot, not a repeat.
  const int64_t least = std::max<int64_t>(1, textfmt::Round(t.fps));
  std::map<std::string, std::vector<Played>> bySource;
  for (const Clip& c : t.clips)
    if (picture(sources, t, c))
      bySource[c.src].push_back({&c, c.at, End(c), c.in, c.in + Span(c)});

  for (auto& [id, plays] : bySource) {
    std::stable_sort(plays.begin(), plays.end(),
                     [](const Played& a, const Played& b) { return a.at < b.at; });
    // The hull of the frames seen so far skips plays that share none.
    int64_t lo = plays[0].lo, hi = plays[0].hi;
    for (size_t j = 1; j < plays.size(); ++j) {
      const Played& b = plays[j];
      if (std::min(b.hi, hi) - std::max(b.lo, lo) >= least) {
        for (size_t i = 0; i < j; ++i) {
          const Played& p = plays[i];
          if (!apart(p, b) || shared(p, b) < least) continue;
          add(out, "repeat", b.c->id, b.at,
              "{} plays {:.1f} s of the same frames again, first seen at frame {}",
              BinName(sources, b.c->src), static_cast<double>(shared(p, b)) / std::max(t.fps, 1.0),
              p.at);
          break;
        }
      }
      lo = std::min(lo, b.lo);
      hi = std::max(hi, b.hi);
    }
  }
}

}  // namespace tulvo::engine
