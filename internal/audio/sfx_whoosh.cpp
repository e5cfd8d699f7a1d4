/*
 * Makes a rush of filtered noise that brightens, swells and crosses the stereo field around one
 * moment, and a variant that ends in an impact. Time is handled as a fraction of the length, so
 * peakAt and secs share a unit. WhooshHit mixes finished sounds into a new buffer and finishes the
 * mix again.
 */
#include <cmath>

#include "internal/audio/sfx.h"

namespace tulvo::audio {

Stereo Whoosh(double secs, double peakAt, double lo, double hi, double pan) {
  const int64_t n = samples(secs);
  const double p = peakAt / secs;
  Noise noiseL(0x9E3779B97F4A7C15), noiseR(0xBF58476D1CE4E5B9);
  Biquad bpL, lpL, bpR, lpR;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double u = double(i) / double(n);
    if (i % kFilterEvery == 0) {
      // Interpolates by ratio: where bell() gives 0.5, a sweep from 300 to 2400 is at 849 Hz. lo
      // must be above zero.
      const double f = lo * std::pow(hi / lo, bell(u, p, 1.6, 0.7));
      bpL.set(Pass::bp, f, 1.1);
      lpL.set(Pass::lp, 2.5 * f, 0.7);
      bpR.set(Pass::bp, 1.04 * f, 1.1);
      lpR.set(Pass::lp, 2.6 * f, 0.7);
    }
    const double e = bell(u, p, 2.2, 1.8);
    // Where it is across the stereo field: it passes as it peaks.
    const double c = std::tanh((u - p) * 6) * (pan / 2) + 0.5;
    // A pan within -1 to 1 keeps c between 0 and 1, as the square roots need.
    s.left[size_t(i)] = lpL.run(bpL.run(noiseL.next())) * e * std::sqrt(1 - c) * 1.4;
    s.right[size_t(i)] = lpR.run(bpR.run(noiseR.next())) * e * std::sqrt(c) * 1.4;
  }
  verb(s, 0.6, 0.4, 0.25);
  finish(s);
  return s;
}

Stereo WhooshHit() {
  // 1.5 s at 48000 Hz: the 24000 frames of air are followed by the hit's 48000.
  Stereo s = silence(72000);
  const Stereo air = Whoosh(0.5, 0.48, 250, 2200, 1);
  for (size_t i = 0; i < air.left.size() && i < s.left.size(); ++i) {
    s.left[i] += air.left[i] * 0.7;
    s.right[i] += air.right[i] * 0.7;
  }
  const Stereo hit = Impact(1, 0.8);
  constexpr size_t at = 24000;  // 0.5 s, on the whoosh's peak
  for (size_t i = 0; i < hit.left.size() && at + i < s.left.size(); ++i) {
    s.left[at + i] += hit.left[i];
    s.right[at + i] += hit.right[i];
  }
  finish(s);
  return s;
}

}  // namespace tulvo::audio
