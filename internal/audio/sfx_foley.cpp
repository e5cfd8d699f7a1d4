/*
 * Synthesises short percussive sounds frame by frame and writes the same signal to both channels.
 * Filtered noise or a gliding sine is shaped by exponential decays. finish() runs last, after
 * verb() where there is one, so it works on the complete mix. Fixed noise seeds make repeated
 * calls give the same samples.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "internal/audio/sfx.h"

namespace tulvo::audio {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

Stereo Shutter() {
  const int64_t n = samples(0.25);
  Noise noise(8);
  Biquad bp(Pass::bp, 4200, 1.2);
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    double g = std::exp(-260 * t);
    if (t > 0.07) g += 0.8 * std::exp(-300 * (t - 0.07));  // the second burst
    s.left[size_t(i)] = s.right[size_t(i)] =
        std::sin(kTwoPi * 900 * t) * std::exp(-120 * t) * 0.3 + g * bp.run(noise.next());
  }
  verb(s, 0.3, 0.3, 0.12);
  finish(s);
  return s;
}

Stereo Clap() {
  const int64_t n = samples(0.35);
  Noise noise(1717);
  Biquad bp(Pass::bp, 1300, 1.1);
  constexpr std::array<double, 3> bursts{0, 0.011, 0.022};
  Stereo s = silence(n);
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    double a = 0;
    // Taking the maximum, not the sum, keeps the envelope at 1 or below: at 11 ms the first burst
    // has fallen to 0.14 and the second lifts it back to 1.
    for (double b : bursts)
      if (t >= b) a = std::max(a, std::exp(-180 * (t - b)));
    if (t >= 0.03) a = std::max(a, 0.6 * std::exp(-22 * (t - 0.03)));
    s.left[size_t(i)] = s.right[size_t(i)] = a * bp.run(noise.next());
  }
  verb(s, 0.5, 0.4, 0.2);
  finish(s);
  return s;
}

Stereo Heartbeat() {
  struct Beat {
    double start, level;
  };
  constexpr std::array<Beat, 2> beats{{{0.02, 1}, {0.3, 0.7}}};
  const int64_t n = samples(1.3);
  Stereo s = silence(n);
  for (const Beat& b : beats) {
    // A new Sine per beat starts the pitch glide afresh, while the additions below lay the second
    // beat over the first one's tail.
    Sine sine;
    for (int64_t i = int64_t(std::floor(SFXRate * b.start)); i < n; ++i) {
      const double c = timeOf(i) - b.start;
      const double v = sine.next(std::exp(-40 * c) * 25 + 45) * std::min(c / 0.008, 1.0) *
                       std::exp(-14 * c) * b.level;
      s.left[size_t(i)] += v;
      s.right[size_t(i)] += v;
    }
  }
  finish(s);
  return s;
}

}  // namespace tulvo::audio
