/*
 * Works out how far a unit is from rest on one frame. inOutMoves turns the frame into a progress
 * for each move that is set and passes one unitState through moveIn and then moveOut. Opacity and
 * scale multiply and offsets add, so overlapping moves combine. The remaining functions supply
 * lengths and start times in frames.
 */
#include "internal/text/moves.h"

#include <algorithm>
#include <cmath>

#include "internal/engine/eval/keys.h"

namespace tulvo::text {

using engine::Ease;

void moveIn(std::string_view kind, double f, unitState& state, double p, double px) {
  if (p >= 1) return;
  if (p < 0) {
    state.alpha = 0;
    return;
  }
  // At p 0.5 this is 0.875, so a rise at px 100 is still 0.6 × 100 × 0.125 = 7.5 pixels low.
  const double e = Ease("out", p);
  if (kind == "fade") {
    state.alpha *= e;
  } else if (kind == "rise") {
    state.alpha *= e;
    state.dy += 0.6 * px * (1 - e);
  } else if (kind == "pop") {
    state.alpha *= std::min(1.0, 3 * p);
    state.scale *= 0.4 + 0.6 * Ease("back", p);
  } else if (kind == "slam") {
    state.alpha *= std::min(1.0, 4 * p);
    state.scale *= 1 + 1.2 * (1 - e);
  } else if (kind == "blur") {
    state.alpha *= e;
    // Assigned, not combined, so moveIn has to run before moveOut, which keeps the larger blur.
    state.blur = 1 - e;
    state.scale *= 1 + 0.15 * (1 - e);
  } else if (kind == "drop") {
    state.alpha *= std::min(1.0, 3 * p);
    state.dy -= 1.2 * px * (1 - Ease("back", p));
  } else if (kind == "flicker") {
    // One pseudo-random number a frame, the same for every unit.
    const double r = std::fmod(std::abs(std::sin(f * 12.9898) * 43758.5453), 1.0);
    // r lies in [0, 1), so dim frames grow rarer as p rises.
    if (p < r) state.alpha *= 0.15;
  } else if (kind == "slide_up") {
    state.alpha *= e;
    state.dy += px * (1 - e);
  } else if (kind == "slide_down") {
    state.alpha *= e;
    state.dy -= px * (1 - e);
  } else if (kind == "slide_left") {
    state.alpha *= e;
    state.dx += 1.5 * px * (1 - e);
  } else if (kind == "slide_right") {
    state.alpha *= e;
    state.dx -= 1.5 * px * (1 - e);
  }
  // "typewriter" shows each unit whole from its start: only p < 0 hides it.
}

void moveOut(std::string_view kind, unitState& state, double q, double px) {
  const double e = Ease("in", q);
  if (kind == "fade") {
    state.alpha *= 1 - e;
  } else if (kind == "pop") {
    state.alpha *= 1 - q;
    state.scale *= 1 - 0.6 * e;
  } else if (kind == "zoom") {
    state.alpha *= 1 - e;
    state.scale *= 1 + 0.9 * e;
  } else if (kind == "blur") {
    state.alpha *= 1 - e;
    state.blur = std::max(state.blur, e);
  } else if (kind == "slide_up") {
    state.alpha *= 1 - e;
    state.dy -= e * px;
  } else if (kind == "slide_down") {
    state.alpha *= 1 - e;
    state.dy += e * px;
  } else if (kind == "slide_left") {
    state.alpha *= 1 - e;
    state.dx -= 1.5 * e * px;
  } else if (kind == "slide_right") {
    state.alpha *= 1 - e;
    state.dx += 1.5 * e * px;
  }
}

double inLength(const engine::Title& t) {
  // With a move set the result is at least 1, which inOutMoves relies on when it divides by it.
  if (!t.in.empty() && t.in_len < 1) return 8;
  return static_cast<double>(t.in_len);
}

double outLength(const engine::Title& t) {
  if (!t.out.empty() && t.out_len < 1) return 8;
  return static_cast<double>(t.out_len);
}

double staggerOf(const engine::Title& t) {
  if (t.stagger >= 1) return static_cast<double>(t.stagger);
  if (t.by == "word") return 3;
  if (t.by == "char") return 1;
  if (t.by == "line") return 5;
  return 0;
}

double karaokeTime(const engine::Title& t, int64_t k, int64_t nw, int64_t n) {
  if (k >= 0 && k < static_cast<int64_t>(t.word_at.size()))
    return static_cast<double>(t.word_at[static_cast<std::size_t>(k)]);
  // With lengths 8 and 12, n 100 and four words, word 3 lights at 8 + 3 × 80 / 4 = 68. A word
  // count of 0 divides by 1.
  const double li = inLength(t), lo = outLength(t);
  return li + static_cast<double>(k) * (static_cast<double>(n) - lo - li) /
                  static_cast<double>(std::max<int64_t>(1, nw));
}

double captionTime(const engine::Title& t, double sg, int64_t k) {
  const auto entries = static_cast<int64_t>(t.word_at.size());
  if (k >= 0 && k < entries) return static_cast<double>(t.word_at[static_cast<std::size_t>(k)]);
  // Entries 5 and 20 with sg 3 put word 3 at 20 + 3 × 2 = 26.
  return static_cast<double>(t.word_at.back()) + sg * static_cast<double>(k - (entries - 1));
}

void inOutMoves(const engine::Title& t, double f, double start, int64_t n, double px,
                unitState& state) {
  if (!t.in.empty()) moveIn(t.in, f, state, (f - start) / inLength(t), px);
  if (!t.out.empty()) {
    const double lo = outLength(t);
    // For n 100 and length 10, frame 95 gives 0.5. Frame 90 gives 0 and no move yet; frames past
    // the clip hold at 1.
    const double q = (f - (static_cast<double>(n) - lo)) / lo;
    if (q > 0) moveOut(t.out, state, std::min(q, 1.0), px);
  }
}

}  // namespace tulvo::text
