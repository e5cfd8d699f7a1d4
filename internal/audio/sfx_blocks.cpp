/*
 * Implements the sample-by-sample blocks that effects chain together: sources and filters carry
 * their state from one call to the next, so each needs its own object per channel or partial and
 * exactly one call per sample. The room and the final levelling instead work in place on a whole
 * sound, the levelling last because it measures the peak and RMS of everything before it.
 */
#include "internal/audio/sfx_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tulvo::audio {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// One channel through the room: combs summed, then all-passes in turn.
void room(std::vector<double>& x, const std::array<int64_t, 6>& combs,
          const std::array<int64_t, 3>& passes, double size, double damp, double wet) {
  const size_t n = x.size();
  std::vector<double> out(n, 0.0);
  for (int64_t base : combs) {
    // A size of 0.3 turns a comb of 1557 into 467 samples; the length must not reach 0, as it
    // divides the index below.
    const size_t d = size_t(double(base) * size);
    std::vector<double> buf(d, 0.0);
    double lp = 0;
    for (size_t i = 0; i < n; ++i) {
      // Still holds what was written d samples ago, so it must be read before it is overwritten.
      double& slot = buf[i % d];
      const double y = slot;
      // Damping low-passes the feedback, so high frequencies die away sooner; the 0.84 below keeps
      // the loop gain under 1.
      lp = lp * damp + y * (1 - damp);
      slot = x[i] + lp * 0.84;
      out[i] += y;
    }
  }
  for (int64_t b : passes) {
    std::vector<double> buf(size_t(b), 0.0);
    for (size_t i = 0; i < n; ++i) {
      double& slot = buf[i % size_t(b)];
      const double v = slot;
      slot = out[i] + v * 0.5;
      out[i] = v - out[i] * 0.5;
    }
  }
  // A wet of 0.5 keeps 0.75 of the dry sound and adds 0.125 of the room.
  for (size_t i = 0; i < n; ++i) x[i] = out[i] * wet * 0.25 + x[i] * (1 - 0.5 * wet);
}

}  // namespace

Stereo silence(int64_t n) {
  return {std::vector<double>(size_t(n), 0.0), std::vector<double>(size_t(n), 0.0)};
}

int64_t samples(double secs) { return int64_t(secs * SFXRate); }

double Noise::next() {
  // A state of 0 would stay 0 and give -1 for ever, so the seed must be nonzero.
  s_ ^= s_ << 13;
  s_ ^= s_ >> 7;
  s_ ^= s_ << 17;
  return double(s_ >> 11) * 0x1p-53 * 2 - 1;
}

void Biquad::set(Pass kind, double hz, double q) {
  // Keeps w strictly between 0 and π, so the sine, and with a positive q also al, stays above 0.
  const double f = std::clamp(hz, 10.0, 21600.0);
  const double w = kTwoPi * f / SFXRate;
  const double sn = std::sin(w), cs = std::cos(w);
  const double al = sn / (2 * q);
  switch (kind) {
    case Pass::lp:
      b0_ = (1 - cs) / 2, b1_ = 1 - cs, b2_ = (1 - cs) / 2;
      break;
    case Pass::hp:
      b0_ = (1 + cs) / 2, b1_ = -(1 + cs), b2_ = (1 + cs) / 2;
      break;
    case Pass::bp:
      b0_ = al, b1_ = 0, b2_ = -al;
      break;
  }
  const double a0 = 1 + al;
  b0_ /= a0, b1_ /= a0, b2_ /= a0;
  a1_ = -2 * cs / a0;
  a2_ = (1 - al) / a0;
}

double Biquad::run(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
  return y;
}

double bell(double t, double peak, double rise, double fall) {
  // The clamps at 0 keep pow from a negative base, which gives NaN for a fractional exponent.
  if (t < peak) return std::pow(std::max(t / peak, 0.0), rise);
  return std::pow(std::max(1 - (t - peak) / (1 - peak), 0.0), fall);
}

double soft(double x, double drive) { return std::tanh(x * drive) / std::tanh(drive); }

double att(double t, double tau) { return std::min(t / tau, 1.0); }

double Sine::next(double hz) {
  phase += kTwoPi * hz / SFXRate;
  return std::sin(phase);
}

double Saw::next(double hz) {
  phase_ += hz / SFXRate;
  phase_ -= std::floor(phase_);
  return 2 * phase_ - 1;
}

void verb(Stereo& s, double size, double damp, double wet) {
  room(s.left, {1557, 1617, 1491, 1422, 1277, 1356}, {225, 556, 441}, size, damp, wet);
  room(s.right, {1580, 1640, 1514, 1445, 1300, 1379}, {248, 579, 464}, size, damp, wet);
}

void finish(Stereo& s) {
  const size_t n = s.left.size();
  // The tiny floor keeps the gain finite for silence.
  double peak = 1e-9, squares = 0;
  for (const auto* ch : {&s.left, &s.right})
    for (double v : *ch) {
      peak = std::max(peak, std::abs(v));
      squares += v * v;
    }
  const double rms = std::sqrt(squares / (2.0 * double(std::max<size_t>(n, 1))));
  // The smaller gain wins: a sine peaking at 0.3 allows 0.891 / 0.3 = 2.97 by peak but 0.251 /
  // 0.212 = 1.18 by RMS.
  double k = std::pow(10.0, -1.0 / 20) / peak;
  if (rms > 0) k = std::min(k, std::pow(10.0, -12.0 / 20) / rms);
  constexpr size_t fade = 192;  // 4 ms
  for (auto* ch : {&s.left, &s.right})
    for (size_t i = 0; i < n; ++i) {
      (*ch)[i] *= k;
      // Adding instead of subtracting avoids unsigned wraparound in sounds shorter than the fade.
      if (i + fade >= n) (*ch)[i] *= double(n - 1 - i) / fade;
    }
}

Stereo tone(double secs, const std::function<double(double)>& freq,
            const std::function<double(double)>& env, std::vector<double> partials) {
  if (partials.empty()) partials = {1};
  const int64_t n = samples(secs);
  Stereo s = silence(n);
  // Each partial accumulates its own phase, so a gliding frequency bends without jumps.
  std::vector<Sine> sines(partials.size());
  for (int64_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    const double f = freq(t);
    double sum = 0;
    for (size_t k = 0; k < partials.size(); ++k)
      sum += sines[k].next(f * partials[k]) / double(k + 1);
    s.left[size_t(i)] = s.right[size_t(i)] = sum * env(t);
  }
  return s;
}

}  // namespace tulvo::audio
