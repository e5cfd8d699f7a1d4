/*
 * Builds sounds that grow towards their end, one by sweeping noise and saws upwards, the other by
 * playing Impact() backwards. Both shape the whole buffer first and call finish() last.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "internal/audio/sfx.h"

namespace tulvo::audio {

Stereo Riser(double secs) {
  const int64_t n = samples(secs);
  Noise noiseL(31), noiseR(37);
  Biquad bpL, bpR;
  std::array<Saw, 3> saws;
  constexpr std::array<double, 3> spread{1, 1.005, 0.995};
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double u = double(i) / double(n);
    if (i % kFilterEvery == 0) {
      // An even climb in octaves from 200 towards 6000 Hz, passing about 1095 half way.
      const double f = 200 * std::pow(30.0, u);
      bpL.set(Pass::bp, f, 0.8);
      bpR.set(Pass::bp, 1.03 * f, 0.8);
    }
    const double level = std::pow(u, 2.2);
    const double pitch = 180 * std::pow(6.0, u * u);
    double tone = 0;
    for (size_t k = 0; k < saws.size(); ++k) tone += saws[k].next(pitch * spread[k]);
    tone *= 0.12;
    // Its rate climbs from 3 to 23 Hz.
    const double tremolo =
        std::sin((3 * u + 10 * u * u) * 2 * std::numbers::pi * secs) * 0.25 + 0.75;
    s.left[size_t(i)] = (1.6 * bpL.run(noiseL.next()) + tone) * level * tremolo;
    s.right[size_t(i)] = (1.6 * bpR.run(noiseR.next()) + tone) * level * tremolo;
  }
  verb(s, 0.8, 0.4, 0.2);
  finish(s);
  return s;
}

Stereo ReverseSwell() {
  Stereo s = Impact(1.5, 2);
  std::reverse(s.left.begin(), s.left.end());
  std::reverse(s.right.begin(), s.right.end());
  // Impact() has already finished its sound, but reversing puts that faded end at the start and
  // the loud hit at the end, so the new end needs a fade of its own.
  finish(s);
  return s;
}

}  // namespace tulvo::audio
