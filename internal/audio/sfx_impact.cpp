/*
 * Layers falling sines, filtered noise and detuned saws under exponential decays and shapes them
 * with soft(). Oscillators and filters carry state from one frame to the next, so an extra or
 * skipped call alters the sound. Where a cutoff moves, the filter is set again every kFilterEvery
 * frames, beginning with frame 0, so it is configured before its first run. verb(), where used,
 * goes before finish().
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "internal/audio/sfx.h"

namespace tulvo::audio {

// size stretches the body and the low sine but not the click: at size 2 the body decays at 7 per
// second instead of 14. It is a divisor, so it must be above zero.
Stereo Impact(double secs, double size) {
  const int64_t n = samples(secs);
  Noise noise(0x2545F4914F6CDD1D);
  Biquad lp;
  Sine sub;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    if (i % kFilterEvery == 0) lp.set(Pass::lp, std::exp(-18 * t / size) * 5000 + 300, 0.8);
    const double click = noise.next() * std::exp(-900 * t) * 0.6;
    const double body = lp.run(noise.next()) * std::exp(-14 * t / size) * 0.9;
    const double low = sub.next(std::exp(-30 * t) * 70 + 42) * std::exp(-5 * t / size) * 1.2;
    s.left[size_t(i)] = s.right[size_t(i)] = soft(click + body + low, 1.6);
  }
  verb(s, 0.7 + 0.25 * size, 0.45, 0.25 * size);
  finish(s);
  return s;
}

Stereo SubDrop() {
  const int64_t n = samples(2.2);
  Sine sine;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    const double a = att(t, 0.01) * std::exp(-1.4 * t);
    // Called only to advance the phase. The fundamental and its octave are both computed from that
    // one phase, which keeps them locked together while the pitch falls from 90 towards 26 Hz.
    sine.next(std::exp(-2.2 * t) * 64 + 26);
    const double phi = sine.phase;
    s.left[size_t(i)] = s.right[size_t(i)] =
        soft(std::sin(phi) * a, 1.8) + a * std::sin(2 * phi) * 0.12;
  }
  finish(s);
  return s;
}

Stereo Boom() {
  const int64_t n = samples(3.2);
  Noise noiseL(19088743), noiseR(124076833);
  Biquad lpL, lpR;
  Sine sub;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    if (i % kFilterEvery == 0) {
      const double f = std::exp(-4 * t) * 500 + 90;
      lpL.set(Pass::lp, f, 0.9);
      lpR.set(Pass::lp, 1.05 * f, 0.9);
    }
    // One sub value per frame feeds both channels, so the bass stays centred while the separate
    // noise sources widen the rest.
    const double low = sub.next(std::exp(-6 * t) * 20 + 38) * std::exp(-2 * t) * 0.7;
    const double a = att(t, 0.02) * std::exp(-1.3 * t);
    s.left[size_t(i)] = soft(low + lpL.run(noiseL.next()) * a * 3, 1.4);
    s.right[size_t(i)] = soft(lpR.run(noiseR.next()) * a * 3 + low, 1.4);
  }
  verb(s, 1, 0.6, 0.35);
  finish(s);
  return s;
}

Stereo Kick808() {
  const int64_t n = samples(1.6);
  Noise noise(99);
  Sine sine;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    const double click = noise.next() * std::exp(-600 * t) * 0.3;
    // The pitch falls from 158 towards 48 Hz.
    const double body = sine.next(std::exp(-28 * t) * 110 + 48) * std::exp(-1.8 * t) * 1.3;
    s.left[size_t(i)] = s.right[size_t(i)] = soft(click + body, 2.2);
  }
  finish(s);
  return s;
}

Stereo Braam() {
  const int64_t n = samples(3.4);
  constexpr std::array<double, 4> notes{41.2, 61.7, 82.4, 98};
  // The lowest note, 41.2 Hz, sounds at 40.95 on the left and 41.45 on the right, with the
  // undetuned saw at half level in both; the slow beating gives width.
  constexpr std::array<double, 3> detune{0.994, 1, 1.006};
  std::array<std::array<Saw, 3>, 4> saws;
  Biquad lpL, lpR;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    double left = 0, right = 0;
    for (size_t k = 0; k < notes.size(); ++k) {
      left += saws[k][0].next(notes[k] * detune[0]);
      const double mid = saws[k][1].next(notes[k] * detune[1]) * 0.5;
      left += mid;
      right += mid;
      right += saws[k][2].next(notes[k] * detune[2]);
    }
    left *= 0.25, right *= 0.25;
    if (i % kFilterEvery == 0) {
      const double f = att(t, 0.12) * 2400 * std::exp(-0.9 * t) + 120;
      lpL.set(Pass::lp, f, 1.4);
      lpR.set(Pass::lp, 1.07 * f, 1.4);
    }
    const double a = att(t, 0.03) * std::exp(-0.75 * t);
    s.left[size_t(i)] = soft(a * lpL.run(left), 2.5);
    s.right[size_t(i)] = soft(a * lpR.run(right), 2.5);
  }
  verb(s, 1.1, 0.5, 0.45);
  finish(s);
  return s;
}

}  // namespace tulvo::audio
