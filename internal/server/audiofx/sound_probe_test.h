// Sound files made with FFmpeg's lavfi sources for the tests, and what the
// tests read back of a file: its samples, their level and main frequency.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "internal/osproc/run.h"

namespace tulvo::audiofx::testing {

// The FFmpeg on the search path, for a noted program to run.
inline std::string FFmpegPath() {
  auto ran = osproc::Output({}, osproc::ProbeTime, "sh", {"-c", "command -v ffmpeg"});
  std::string path = ran.output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// Writes the lavfi source as a 48 kHz stereo WAV file.
inline void MakeSound(const std::string& path, const std::string& source) {
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                            {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-ac",
                             "2", "-ar", "48000", path});
  ASSERT_TRUE(ran.status) << ran.status.error().message();
}

// One channel (0 left, 1 right) of the file as 48 kHz float samples.
inline std::vector<float> Samples(const std::string& path, int channel = 0) {
  auto ran = osproc::Output(
      {}, osproc::ProbeTime, "ffmpeg",
      {"-v", "error", "-nostdin", "-i", path, "-af", "pan=mono|c0=c" + std::to_string(channel),
       "-ar", "48000", "-f", "f32le", "-"});
  EXPECT_TRUE(ran.status) << ran.status.error().message();
  std::vector<float> out(ran.output.size() / sizeof(float));
  std::memcpy(out.data(), ran.output.data(), out.size() * sizeof(float));
  return out;
}

inline double Rms(const std::vector<float>& s, double fromSec, double toSec) {
  const size_t a = size_t(fromSec * 48000), b = std::min(s.size(), size_t(toSec * 48000));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The frequency, to 1 Hz, between 200 and 1000 Hz whose Hann-windowed
// Fourier component over [fromSec, toSec) is strongest.
inline double PeakHz(const std::vector<float>& s, double fromSec, double toSec) {
  const size_t a = size_t(fromSec * 48000), b = std::min(s.size(), size_t(toSec * 48000));
  if (b <= a) return 0;
  const double len = double(b - a);
  double best = 0, bestHz = 0;
  for (int hz = 200; hz <= 1000; ++hz) {
    double re = 0, im = 0;
    for (size_t i = a; i < b; ++i) {
      const double k = double(i - a);
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / len);
      const double phase = 2 * std::numbers::pi * hz * k / 48000;
      re += w * s[i] * std::cos(phase);
      im += w * s[i] * std::sin(phase);
    }
    if (re * re + im * im > best) {
      best = re * re + im * im;
      bestHz = hz;
    }
  }
  return bestHz;
}

// The time in seconds after the last sample above level; 0 for none.
inline double SoundEnds(const std::vector<float>& s, float level) {
  for (size_t i = s.size(); i > 0; --i)
    if (std::abs(s[i - 1]) > level) return double(i) / 48000;
  return 0;
}

}  // namespace tulvo::audiofx::testing
