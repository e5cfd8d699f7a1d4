/*
 * Moves a hearing's frame numbers to another rate and averages its loudness. At works on a copy,
 * multiplies frames by rate / fps, and builds the note anew so that text and numbers name one
 * rate.
 */
#include "internal/audio/hearing.h"

#include <cmath>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::audio {

std::string HearingNote(double fps) {
  return fmt::format(
      "Frames count from the source's start at {} fps, as a clip's in does on this timeline. "
      "tempo_sure is the share of beats with an attack on them: under 0.5, the beat is weak or "
      "the tempo changes, so cut on hits instead. sections are bars where the music changes (a "
      "drop, a breakdown, a new part). joins are places the music can jump from one bar to a "
      "later one and sound continuous: end a clip of it at from and start the next clip of the "
      "same music, in at to; skips_bars is what it leaves out.",
      textfmt::ShortNumber(fps));
}

Hearing Hearing::At(double rate) const {
  Hearing h = *this;
  // Written as negations so that a NaN rate also returns the plain copy.
  if (!(fps > 0) || !(rate > 0) || fps == rate) return h;
  const double k = rate / fps;
  auto frame = [k](int64_t f) { return textfmt::Round(double(f) * k); };
  h.fps = rate;
  h.note = HearingNote(rate);
  // 510.64 at 1000 fps becomes 12.766 at 25, kept as 12.77.
  h.beat_frames = std::round(beat_frames * k * 100) / 100;
  for (auto* list : {&h.beats, &h.bars, &h.sections})
    for (int64_t& f : *list) f = frame(f);
  // The loop below needs a list, so null hits turn into an empty one here.
  if (!h.hits) h.hits.emplace();
  for (Hit& hit : *h.hits) hit.frame = frame(hit.frame);
  for (auto& [from, to] : h.quiet) {
    from = frame(from);
    to = frame(to);
  }
  for (Join& j : h.joins) {
    j.from = frame(j.from);
    j.to = frame(j.to);
  }
  return h;
}

double Hearing::Level() const {
  double sum = 0;
  int n = 0;
  for (double db : loudness_db) {
    // -40 itself counts: -40, -100 and -30 average to -35.
    if (db < -40) continue;
    sum += db;
    ++n;
  }
  if (n == 0) return -40;
  return std::round(sum / n);
}

}  // namespace tulvo::audio
