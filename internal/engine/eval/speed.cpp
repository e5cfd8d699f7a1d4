/*
 * Finds the source frame in layers: held snaps the clip frame to its step, then the constant rate
 * or a ramp's summed speed carries it on from in. A ramp has no closed form here, so ran and
 * rampExtent add up SpeedAt at the midpoints of small slices. Span rounds the frames used up to a
 * whole number, and both the backwards case of SrcFrame and moveTail count from it, so a change to
 * its rounding shifts every backwards picture.
 */
#include "internal/engine/eval/speed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/engine/eval/keys.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Frame sums stay defined however large the operands get.
int64_t add(int64_t a, int64_t b) {
  int64_t r = 0;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which end
  // to stop at.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// The whole number at or above v, saturating; NaN gives 0.
int64_t ceilInt(double v) { return textfmt::Round(std::ceil(v)); }

// A frozen clip gives null, so a freeze outranks its speed keys; an empty key list still gives a
// pointer and counts as a ramp.
const std::vector<Key>* speedKeys(const Clip& c) {
  if (c.freeze) return nullptr;
  auto it = c.anim.find("speed");
  return it == c.anim.end() ? nullptr : &it->second;
}

}  // namespace

double Rate(const Clip& c) { return c.speed == 0 ? 1 : c.speed; }

bool Ramped(const Clip& c) { return speedKeys(c) != nullptr; }

bool RampBack(const Clip& c) {
  const std::vector<Key>* keys = speedKeys(c);
  return keys && std::any_of(keys->begin(), keys->end(), [](const Key& k) { return k.v < 0; });
}

double SpeedAt(const Clip& c, double f) {
  const std::vector<Key>* keys = speedKeys(c);
  return keys ? Value(*keys, f, Rate(c)) : Rate(c);
}

Extent rampExtent(const Clip& c) {
  Extent e;
  double sum = 0;
  // Half frames, read at 0.25, 0.75 and so on; counting in double keeps twice a huge len from
  // overflowing.
  const double steps = 2.0 * static_cast<double>(c.len);
  for (int64_t i = 0; static_cast<double>(i) < steps; ++i) {
    sum += SpeedAt(c, (static_cast<double>(i) + 0.5) * 0.5) * 0.5;
    e.lowest = std::min(e.lowest, sum);
    e.highest = std::max(e.highest, sum);
  }
  return e;
}

double ran(const Clip& c, double f) {
  // Written so that NaN returns here too, which keeps n at 1 or more for the division.
  if (!(f > 0)) return 0;
  // Midpoints of quarter frames.
  const int64_t n = ceilInt(4 * f);
  const double step = f / static_cast<double>(n);
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) sum += SpeedAt(c, step * (static_cast<double>(i) + 0.5));
  return step * sum;
}

double held(const Clip& c, double f) {
  const Effect* steps = EffectOf(c, "steps");
  if (!steps || !(steps->amount > 0)) return f;
  // A speed of 2.5 holds 3 frames and 9 holds 6; below 2, or NaN, holds 2.
  const double n = steps->speed >= 2
                       ? static_cast<double>(std::min<int64_t>(6, textfmt::Round(steps->speed)))
                       : 2;
  return std::floor(f / n) * n;
}

int64_t Span(const Clip& c) {
  if (c.freeze) return 1;
  const double used =
      Ramped(c) ? rampExtent(c).highest : static_cast<double>(c.len) * std::abs(Rate(c));
  // The small allowance keeps a product that rounding left just above a whole number from taking
  // one more frame.
  return std::max<int64_t>(1, ceilInt(used - 0.000001));
}

double SrcFrame(const Clip& c, double f) {
  const double h = held(c, f);
  const double in = static_cast<double>(c.in);
  if (c.freeze) return in;
  if (Ramped(c)) return in + ran(c, h);
  const double rate = Rate(c);
  // Backwards, the first clip frame shows the last source frame of the span.
  if (rate < 0) return in + static_cast<double>(Span(c)) - 1 + rate * h;
  return in + rate * h;
}

void moveHead(Clip& c, int64_t d) {
  const double rate = Rate(c);
  if (c.freeze || rate < 0) return;
  // ran gives 0 for a negative d, so a ramped clip's in stays put when its head moves earlier.
  const int64_t a = Ramped(c) ? textfmt::Round(ran(c, static_cast<double>(d)))
                              : textfmt::Round(static_cast<double>(d) * rate);
  c.in = std::max<int64_t>(0, add(c.in, a));
}

void moveTail(Clip& c, int64_t d) {
  // Taken before len changes, as the first backwards frame is in + span - 1: at rate -1, len 10 to
  // 15 moves in from 20 to 15, and both show 29.
  const int64_t span = Span(c);
  const int64_t in = c.in;
  c.len = add(c.len, d);
  if (Rate(c) < 0 && !c.freeze) c.in = std::max<int64_t>(0, add(in, add(span, -Span(c))));
}

}  // namespace tulvo::engine
