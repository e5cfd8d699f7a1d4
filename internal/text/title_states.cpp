/*
 * Works out how each unit of a laid-out title differs from rest on a frame, and how long that
 * picture holds. states takes the start frames from starts, then runs each unit through the in and
 * out moves, the keyed moves, the path and the emphasis, all writing into one unitState where
 * offsets add and factors multiply. Steady does not compare states; it derives the run from the
 * same times and settings. Whatever makes states vary by frame must therefore be accounted for in
 * Steady too, or a run would span differing pictures.
 */
#include "internal/text/title_states.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "internal/engine/eval/keys.h"
#include "internal/engine/eval/transform.h"

namespace tulvo::text {

using engine::Value;

namespace {

// The index of the first unit of each line and of each word.
struct firstUnits {
  std::map<int, std::size_t> line, word;
};

firstUnits firstsOf(const std::vector<unit>& units) {
  firstUnits f;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // emplace leaves an existing entry alone, so the lowest unit index of each line and word
    // stays.
    f.line.emplace(units[i].line, i);
    f.word.emplace(units[i].word, i);
  }
  return f;
}

}  // namespace

std::vector<double> starts(const titleSet& set, double sg) {
  const auto& units = set.units;
  std::vector<double> out(units.size());
  const engine::Title& t = set.ti;
  // With karaoke these group starts serve only as placeholders: states replaces them with
  // karaokeTime.
  if (t.word_at.empty() || t.karaoke) {
    for (std::size_t i = 0; i < units.size(); ++i) out[i] = sg * units[i].group;
    return out;
  }
  const firstUnits first = firstsOf(units);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const unit& u = units[i];
    if (set.by == "all") {
      out[i] = static_cast<double>(t.word_at.front());
    } else if (set.by == "line") {
      out[i] = captionTime(t, sg, units[first.line.at(u.line)].word);
    } else if (set.by == "word") {
      out[i] = captionTime(t, sg, u.word);
    } else if (set.by == "char") {
      // Characters stagger from their own word's time: with word times 7 and 20, sg 1 and words
      // "ab" and "cd", d is unit 3 and its word begins at unit 2, so it starts at 20 + (3 - 2) =
      // 21.
      const auto from = first.word.at(u.word);
      out[i] = captionTime(t, sg, u.word) + sg * static_cast<double>(i - from);
    } else {
      out[i] = sg * u.group;
    }
  }
  return out;
}

void perMoves(const titleSet& set, int i, int64_t f, unitState& state) {
  for (const engine::UnitMove& m : set.ti.per) {
    int64_t a = i;
    if (!m.units.empty()) {
      // Searching backwards makes the last listing count: for units {3, 1, 3}, unit 3 has place 2,
      // and with stagger 2 frame 10 reads the keys at 6.
      auto last = std::find(m.units.rbegin(), m.units.rend(), i);
      if (last == m.units.rend()) continue;
      a = static_cast<int64_t>(m.units.rend() - last) - 1;
    }
    const auto b = static_cast<double>(f - a * m.stagger);
    if (m.prop == "x") {
      state.dx += Value(m.keys, b, 0) * set.px;
    } else if (m.prop == "y") {
      state.dy += Value(m.keys, b, 0) * set.px;
    } else if (m.prop == "rot") {
      state.rot += Value(m.keys, b, 0) * std::numbers::pi / 180;
    } else if (m.prop == "scale") {
      state.scale *= Value(m.keys, b, 1);
    } else if (m.prop == "opacity") {
      state.alpha *= Value(m.keys, b, 1);
    }
  }
}

void onPath(const titleSet& set, const unit& u, int64_t f, unitState& state) {
  const engine::Title& t = set.ti;
  const double s =
      t.path_keys.empty() ? t.path_start : Value(t.path_keys, static_cast<double>(f), t.path_start);
  // s is a share of the path's length, the other terms are pixels: cx 85, left 80, along 80 and s
  // 0.5 on a 200 px path give 5 + 100 + 80 = 185.
  const double d = (u.cx - set.left) + s * set.lay->length + set.along;
  const pathSpot at = set.lay->at(d);
  if (!at.on) {
    state.alpha = 0;
    return;
  }
  // Without a middle for the group the unit's own centre stands in, and the scale then cancels out
  // of the offsets below.
  double mx = u.cx, my = u.cy;
  if (auto mid = set.mids.find(u.group); mid != set.mids.end()) {
    mx = mid->second[0];
    my = mid->second[1];
  }
  // The drawing scales a unit about its group's middle: aim that scaled
  // centre at the path point, lifted across the path.
  state.dx += at.x + set.lift * at.ty - ((u.cx - mx) * state.scale + mx);
  // For cy 40, a middle at 30 and scale 2 the scaled centre is (40 - 30) × 2 + 30 = 50; a path
  // point at y 85 with a vertical tangent gives dy 35.
  state.dy += at.y - set.lift * at.tx - ((u.cy - my) * state.scale + my);
  state.rot += std::atan2(at.ty, at.tx);
}

void emphasize(const titleSet& set, double t, unitState& state) {
  constexpr double tau = 2 * std::numbers::pi;
  const std::string& e = set.ti.emphasis;
  // Amplitudes are shares of the font size: float peaks at a quarter of its 2.5 s cycle, 0.625 s,
  // with 6 px at px 100. Other names, "none" among them, change nothing.
  if (e == "float") {
    state.dy += std::sin(tau * 0.4 * t) * set.px * 0.06;
  } else if (e == "pulse") {
    state.scale *= 1 + 0.035 * std::sin(tau * 1.6 * t);
  } else if (e == "shake") {
    const engine::Shaken s = engine::Shake(t, 14);
    state.dx += s.x * set.px * 0.025;
    state.dy += s.y * set.px * 0.025;
  }
}

std::vector<unitState> states(const titleSet& set, int64_t f, int64_t n, double fps) {
  const engine::Title& t = set.ti;
  const double ff = static_cast<double>(f);
  const double seconds = ff / std::max(fps, 1.0);
  const std::vector<double> from = starts(set, staggerOf(t));
  std::vector<unitState> out(set.units.size());
  for (std::size_t i = 0; i < set.units.size(); ++i) {
    const unit& u = set.units[i];
    unitState& s = out[i];
    double start = from[i];
    if (t.karaoke) {
      start = karaokeTime(t, u.word, set.words, n);
      if (t.in.empty() && ff < start) s.alpha = 0;
      const double end = u.word + 1 < set.words ? karaokeTime(t, u.word + 1, set.words, n)
                                                : static_cast<double>(n);
      // The span is half-open, so a word goes dark on the frame its successor lights; the last
      // word stays lit until n.
      if (start <= ff && ff < end) {
        s.hi = true;
        s.scale *= 1.06;
      }
    }
    inOutMoves(t, ff, start, n, set.px, s);
    perMoves(set, static_cast<int>(i), f, s);
    // onPath reads the scale the two steps above have built up, so it must follow them.
    if (set.lay) onPath(set, u, f, s);
    emphasize(set, seconds, s);
  }
  return out;
}

std::array<int64_t, 2> Steady(const titleSet& set, int64_t f, int64_t n) {
  const engine::Title& t = set.ti;
  const std::array<int64_t, 2> one{f, f + 1};
  const bool still = (t.emphasis.empty() || t.emphasis == "none") &&
                     (!set.units.empty() || !t.fill.empty()) && t.per.empty() &&
                     t.path_keys.empty();
  if (!still) return one;
  const double li = inLength(t), lo = outLength(t), sg = staggerOf(t);
  const double ff = static_cast<double>(f);
  double from = 0, to = static_cast<double>(n);
  if (!t.out.empty()) {
    const double o = static_cast<double>(n) - lo;
    // Out moves change the picture from o up to n; before o they only cap the run. With n 50 and
    // an out length of 10, frame 39 can reach back to 0 but ends at 40.
    if (o <= ff && f < n) return one;
    if (ff < o) to = std::min(to, o);
    if (f >= n) from = std::max(from, static_cast<double>(n));
  }
  if (t.karaoke) {
    for (int k = 0; k < set.words; ++k) {
      const double s = karaokeTime(t, k, set.words, n);
      if (t.in.empty()) {
        // Words light up (and show) at the first whole frame of their time.
        const double x = std::ceil(s);
        // Each word's frame narrows the run from one side: with n 50 and times 0, 16.67 and 33.33,
        // frame 17 gets [17, 34).
        if (ff < x && x < to) to = x;
        if (from < x && x <= ff) from = x;
      } else {
        // Rounding outwards keeps partly covered frames inside the moving window. The previous
        // word loses its light at the same time s, so this window bounds that change as well.
        const double begin = std::floor(s), end = li + std::ceil(s);
        if (ff < begin) to = std::min(to, begin);
        if (begin <= ff && ff < end) return one;
        if (ff >= end) from = std::max(from, end);
      }
    }
  } else if (!t.in.empty()) {
    // Units that start within the same frame move together.
    std::set<double> seen;
    for (double start : starts(set, sg)) {
      const double g = std::floor(start);
      if (!seen.insert(g).second) continue;
      const double end = li + std::ceil(start);
      if (ff < g) to = std::min(to, g);
      if (g <= ff && ff < end) return one;
      if (ff >= end) from = std::max(from, end);
    }
  }
  // Frames before 0 or from n on fail this test and stand alone: a still title with n 50 gives
  // [57, 58) for frame 57.
  if (from <= ff && ff < to) return {static_cast<int64_t>(from), static_cast<int64_t>(to)};
  return one;
}

}  // namespace tulvo::text
