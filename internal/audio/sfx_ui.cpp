/*
 * Synthesises brief interface sounds. Pop and Tick hand tone() a pitch curve and a level curve as
 * functions of time, while the others add up decaying sines or filtered noise in their own loops.
 * Where there is reverb, verb() comes just before the closing finish().
 */
#include <array>
#include <cmath>
#include <numbers>

#include "internal/audio/sfx.h"

namespace tulvo::audio {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

Stereo Pop() {
  // The pitch drops from 960 towards 260 Hz and is near 545 after 10 ms.
  Stereo s = tone(
      0.16, [](double t) { return 700 * std::exp(-90 * t) + 260; },
      [](double t) { return att(t, 0.002) * std::exp(-38 * t); }, {1, 2});
  verb(s, 0.4, 0.3, 0.12);
  finish(s);
  return s;
}

Stereo Click() {
  const int64_t n = samples(0.05);
  Noise noise(5);
  Biquad bp(Pass::bp, 3200, 2);
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    s.left[size_t(i)] = s.right[size_t(i)] =
        std::sin(kTwoPi * 1800 * t) * std::exp(-300 * t) * 0.5 +
        std::exp(-500 * t) * bp.run(noise.next());
  }
  finish(s);
  return s;
}

Stereo Tick() {
  Stereo s = tone(
      0.08, [](double) { return 2400.0; },
      [](double t) { return att(t, 0.001) * std::exp(-70 * t); }, {1, 2.01});
  finish(s);
  return s;
}

Stereo Ding() {
  struct Partial {
    // decay is a rate per second, and the higher partials fade sooner: after 0.2 s the first is at
    // 0.64 and the last at 0.013. The levels add up to 1.68, so the raw sum can pass 1 before
    // finish() sets the level.
    double hz, level, decay;
  };
  constexpr std::array<Partial, 4> partials{
      {{1318.5, 1, 2.2}, {2637, 0.35, 3.5}, {3636, 0.25, 5}, {7120, 0.08, 9}}};
  const int64_t n = samples(1.8);
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    double sum = 0;
    for (const Partial& p : partials)
      sum += p.level * std::sin(kTwoPi * p.hz * t) * std::exp(-p.decay * t);
    s.left[size_t(i)] = s.right[size_t(i)] = att(t, 0.002) * sum;
  }
  verb(s, 0.7, 0.3, 0.25);
  finish(s);
  return s;
}

Stereo Keystroke() {
  const int64_t n = samples(0.07);
  Noise noise(77);
  Biquad bp(Pass::bp, 2400, 1.5), lp(Pass::lp, 500, 1);
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    // Separate statements fix the order of the draws from noise; within one sum the compiler could
    // choose it.
    double v = bp.run(noise.next()) * std::exp(-350 * t);
    v += 2 * lp.run(noise.next()) * std::exp(-120 * t);
    // The key's release: a second click through the same band-pass.
    if (t > 0.035) v += 0.4 * std::exp(-(t - 0.035) * 600) * bp.run(noise.next());
    s.left[size_t(i)] = s.right[size_t(i)] = v;
  }
  finish(s);
  return s;
}

}  // namespace tulvo::audio
