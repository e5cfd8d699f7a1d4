// What the synthesised sound effects are built from: seeded noise,
// second-order filters, envelopes, saturation, oscillators, a small stereo
// room, the final level and fade, and plain tones. Everything runs at
// SFXRate and is deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tulvo::audio {

inline constexpr int SFXRate = 48000;

// Two equally long channels of samples at SFXRate.
struct Stereo {
  std::vector<double> left, right;
};

// A stereo sound of n samples of silence.
Stereo silence(int64_t n);

// The whole number of samples in secs, the fraction dropped.
int64_t samples(double secs);

// Xorshift noise (shifts 13, 7, 17) in -1 … 1.
class Noise {
 public:
  explicit Noise(uint64_t seed) : s_(seed) {}
  double next();

 private:
  uint64_t s_;
};

enum class Pass { lp, hp, bp };

// A second-order filter whose cutoff may move: set keeps the state, so a
// moving filter carries its history over without a click.
class Biquad {
 public:
  Biquad() = default;
  Biquad(Pass kind, double hz, double q) { set(kind, hz, q); }
  void set(Pass kind, double hz, double q);
  double run(double x);

 private:
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Filters with a moving cutoff get it every this many samples.
inline constexpr int64_t kFilterEvery = 32;

// An envelope over 0 … 1 that rises to 1 at peak and falls back to 0.
double bell(double t, double peak, double rise, double fall);

// Saturation that keeps ±1 at ±1.
double soft(double x, double drive);

// A linear attack over tau seconds.
double att(double t, double tau);

// The time of sample i in seconds.
inline double timeOf(int64_t i) { return double(i) / SFXRate; }

// A sine whose phase advances before each value.
class Sine {
 public:
  double next(double hz);
  double phase = 0;
};

// A sawtooth in -1 … 1 whose phase advances before each value.
class Saw {
 public:
  double next(double hz);

 private:
  double phase_ = 0;
};

// A small stereo room, each channel through its own combs and all-passes,
// mixed into the sound in place. size scales the combs (at least 1/1277).
void verb(Stereo& s, double size, double damp, double wet);

// The last step of every effect: the peak at -1 dBFS unless the RMS would
// pass -12 dBFS, and a 4 ms fade to 0 at the end.
void finish(Stereo& s);

// A tone of summed partials (each at freq × partial, at 1/(k+1)) under the
// envelope, the same in both channels; not finished.
Stereo tone(double secs, const std::function<double(double)>& freq,
            const std::function<double(double)>& env, std::vector<double> partials);

}  // namespace tulvo::audio
