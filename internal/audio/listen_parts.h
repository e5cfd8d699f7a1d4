// What the listener's steps share: the analysis window, where a frame's
// sample lies, and the form of a piece from its bars (the bars where a new
// section starts, and the joins from one bar to a later one that would
// sound continuous).
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "internal/audio/hearing.h"

namespace tulvo::audio {

// The Hann window of size points, 0.5 - 0.5 cos(2 pi i / size).
std::vector<double> hann(int size);

// The powers of bins 1 … size/2 - 1 of two real frames transformed at once
// (the first as the real part, the second as the imaginary part of z
// before `fft`), into a and b from index 1.
void splitPowers(const std::vector<std::complex<double>>& z, double* a, double* b);

// The sample of x that a frame at fps lies on, x starting `from` seconds
// into its source at HearRate; truncated, and negative before x.
int64_t sampleAt(int64_t frame, double from, double fps);

struct Form {
  std::vector<int64_t> sections;
  std::vector<Join> joins;
};

// The form of x over its downbeats in frames at fps; none with fewer than
// seven downbeats.
Form form(const std::vector<double>& x, const std::vector<int64_t>& downs, double from, double fps);

}  // namespace tulvo::audio
