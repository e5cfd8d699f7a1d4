/*
 * Builds a six-second rumble from low-passed noise and a 36 Hz sine, shaped by one level and
 * finished last.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/audio/sfx.h"

namespace tulvo::audio {

Stereo Rumble() {
  const int64_t n = samples(6);
  // Separate seeds and cutoffs make the channels differ, while the hum stays common to both.
  Noise noiseL(91), noiseR(93);
  Biquad lpL(Pass::lp, 110, 0.9), lpR(Pass::lp, 120, 0.9);
  Sine low;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    // 1.2 s fades at both ends and a slow swell.
    const double level = std::min(t / 1.2, 1.0) * std::min((6 - t) / 1.2, 1.0) *
                         (0.8 + 0.2 * std::sin(2 * std::numbers::pi * 0.23 * t));
    // Taken once per sample: each call advances the phase, so a second would double the pitch.
    const double hum = 0.25 * low.next(36);
    s.left[size_t(i)] = (5 * lpL.run(noiseL.next()) + hum) * level;
    s.right[size_t(i)] = (5 * lpR.run(noiseR.next()) + hum) * level;
  }
  finish(s);
  return s;
}

}  // namespace tulvo::audio
