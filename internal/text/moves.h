// How a title's unit deviates from rest on one frame, and the in and out
// moves that shape it. Frames count from the title clip's first frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/engine/model/look.h"

namespace tulvo::text {

// One unit's deviation from rest; the defaults are rest.
struct unitState {
  double rot = 0;    // radians, clockwise on screen (y grows downwards)
  double alpha = 1;  // opacity factor
  double dx = 0, dy = 0;
  double scale = 1;
  bool hi = false;  // show the highlight sprite
  double blur = 0;  // share (0..1) of the blurred copy

  bool operator==(const unitState&) const = default;
};

// The in move of the kind at progress p (frames since the unit's start over
// the in length) on frame f: nothing from p = 1 on, hidden before p = 0.
// px is the font size in pixels; unknown kinds change nothing.
void moveIn(std::string_view kind, double f, unitState& state, double p, double px);

// The out move of the kind at progress q in (0, 1].
void moveOut(std::string_view kind, unitState& state, double q, double px);

// The in length: in_len, or 8 frames when an in move is set with less than 1.
double inLength(const engine::Title& t);
// The out length, the same way.
double outLength(const engine::Title& t);
// Frames between the starts of successive groups: stagger, or below 1 the
// title's own by field's ("word" 3, "char" 1, "line" 5, else 0).
double staggerOf(const engine::Title& t);

// When word k of nw lights up in a karaoke title on a clip of n frames:
// its word_at entry, else spread evenly between the in length and the out
// move's start.
double karaokeTime(const engine::Title& t, int64_t k, int64_t nw, int64_t n);

// When word k starts in timed captions: its word_at entry, else the last
// entry's time plus sg per word after it. word_at must not be empty.
double captionTime(const engine::Title& t, double sg, int64_t k);

// The in and out moves of a unit starting at frame start on frame f of a
// clip of n frames, applied to state.
void inOutMoves(const engine::Title& t, double f, double start, int64_t n, double px,
                unitState& state);

}  // namespace tulvo::text
