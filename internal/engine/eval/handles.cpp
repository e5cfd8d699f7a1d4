/*
 * Works out how far a clip's ends can move, and which source frame a clip frame shows. room
 * divides the source frames left over at each end by the playback speed there, unless nothing
 * limits the clip. heldSource rounds a mapped frame and keeps it inside the source.
 */
#include "internal/engine/eval/handles.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "internal/engine/eval/speed.h"
#include "internal/engine/model/clips.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Toward zero, saturating at the ends of the int64 range.
int64_t cut(double v) { return textfmt::Round(std::trunc(v)); }

const Source* sourceOf(const Sources& sources, const Clip& c) {
  return c.src.empty() ? nullptr : sources.find(c.src);
}

}  // namespace

Room room(const Sources& sources, const Clip& c) {
  if (Made(c)) return {kFreeRoom, kFreeRoom};
  const Source* s = sourceOf(sources, c);
  if (c.freeze || (s && s->still)) return {kFreeRoom, kFreeRoom};
  const double span = static_cast<double>(Span(c));
  const double in = static_cast<double>(c.in);
  // Without a source the end is taken as in + span, which leaves a ramp no tail.
  const double n = s ? static_cast<double>(s->frames) : span + in;
  if (Ramped(c)) {
    // The floor of 0.05 keeps a ramp that nearly stops from dividing by zero.
    const double first = std::max(std::abs(SpeedAt(c, 0)), 0.05);
    const double last = std::max(std::abs(SpeedAt(c, static_cast<double>(c.len))), 0.05);
    return {cut(in / first), cut((n - span - in) / last)};
  }
  const double r = Rate(c);
  const double a = std::abs(r);
  // The small lift keeps an exact quotient from falling a frame short.
  double head = in / a + 0.000001;
  double tail = ((n - in) - static_cast<double>(c.len) * a) / a + 0.000001;
  // Played backwards, the clip's head shows the later source frames, so the two sides trade
  // places.
  if (r < 0) std::swap(head, tail);
  return {cut(head), cut(tail)};
}

int64_t heldSource(const Clip& c, int64_t f, const Sources& sources) {
  const int64_t frame = textfmt::Round(SrcFrame(c, static_cast<double>(f)));
  const Source* s = sourceOf(sources, c);
  if (s && s->frames > 0) return std::clamp<int64_t>(frame, 0, s->frames - 1);
  return std::max<int64_t>(0, frame);
}

}  // namespace tulvo::engine
