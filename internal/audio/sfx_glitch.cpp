/*
 * Builds electronic noises from pseudo-random values and swept oscillators. Where noise is used,
 * one sequential generator serves the whole sound, so the order of the draws is part of the
 * result: adding, dropping or moving one changes what follows. The same arguments give the same
 * samples again.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/audio/sfx.h"

namespace tulvo::audio {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

Stereo Glitch(double secs, uint64_t seed) {
  const int64_t n = samples(secs);
  // The odd multiplier keeps different seeds different in wrapping 64-bit arithmetic, and seed 0
  // still gives 1.
  Noise noise(seed * 0x9E3779B1 + 1);
  auto r = [&noise] { return (noise.next() + 1) / 2; };
  Stereo s = silence(n);
  // The inner loop advances i; the minimum length of 15 ms guarantees that it does, so this loop
  // ends.
  for (int64_t i = 0; i < n;) {
    // One segment; its values are drawn in this order.
    const int64_t length = samples(r() * 0.05 + 0.015);
    const int kind = int(std::floor(r() * 4));
    const double f = r() * 2400 + 80;
    // 4, 8, 16 or 32 steps per unit: with 4, a value of 0.3 becomes round(1.2) / 4 = 0.25.
    const double crush = std::pow(2.0, std::floor(r() * 4) + 2);
    const int64_t hold = int64_t(std::floor(r() * 12));
    const double gain = r() * 0.6 + 0.4;
    const double pan = r();
    double held = 0;
    for (int64_t k = 0; k < length && i < n; ++k, ++i) {
      const double tau = double(k) / SFXRate;
      double v = 0;
      switch (kind) {
        case 0:
          v = std::sin(kTwoPi * f * tau) >= 0 ? 1 : -1;
          break;
        case 1:
          v = noise.next();
          break;
        case 2:
          v = std::sin(kTwoPi * f * tau * (20 * tau + 1));
          break;
        default:
          break;
      }
      // Bit crush and sample hold.
      if (k % (hold + 1) == 0) held = std::round(v * crush) / crush;
      // The squares of the two pan gains sum to 1, so pan moves the sound without changing its
      // power.
      s.left[size_t(i)] = held * gain * std::sqrt(1 - pan);
      s.right[size_t(i)] = held * gain * std::sqrt(pan);
    }
  }
  finish(s);
  return s;
}

Stereo Static() {
  const int64_t n = samples(1);
  Noise noise(4242);
  Biquad bpL(Pass::bp, 2200, 0.6), bpR(Pass::bp, 2400, 0.6);
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    const double test = noise.next();
    const double crackle = test > 0.995 ? 3 * noise.next() : 0;
    // Separate statements fix which channel draws first.
    const double inL = noise.next();
    const double inR = noise.next();
    const double a = bell(t, 0.05, 1, 0.6);
    const double hum = std::sin(kTwoPi * 120 * t) * 0.15;
    s.left[size_t(i)] = (1.5 * bpL.run(inL) + crackle + hum) * a;
    s.right[size_t(i)] = (crackle + 1.5 * bpR.run(inR) + hum) * a;
  }
  finish(s);
  return s;
}

Stereo Zap() {
  const int64_t n = samples(0.45);
  double modulator = 0, carrier = 0;
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    const double f = std::exp(-9 * t) * 2200 + 180;
    modulator += kTwoPi * 1.5 * f / SFXRate;
    // Phases are accumulated because f changes over time. The factor stays within 0.1 to 1.9, so
    // the carrier never runs backwards.
    carrier += kTwoPi * f / SFXRate * (1 + 0.9 * std::sin(modulator));
    s.left[size_t(i)] = s.right[size_t(i)] = att(t, 0.002) * std::sin(carrier) * std::exp(-6 * t);
  }
  verb(s, 0.6, 0.3, 0.3);
  finish(s);
  return s;
}

}  // namespace tulvo::audio
