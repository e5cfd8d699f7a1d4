// Listening to music: onsets, tempo and beat grid, bars, the level every
// half second, quiet stretches, sections and joins, on mono samples at
// HearRate.
#pragma once

#include <complex>
#include <vector>

#include "internal/audio/hearing.h"

namespace tulvo::audio {

inline constexpr int HearRate = 22050;
inline constexpr int HearWin = 1024;
// Kept hearings count their frames in milliseconds.
inline constexpr double KeptFPS = 1000;

// The hearing of x (at least HearWin samples at HearRate) that starts
// `from` seconds into its source, in frames at fps. Src is left empty.
Hearing Listen(const std::vector<double>& x, double from, double fps);

// In-place forward transform; the length is a power of two.
void fft(std::vector<std::complex<double>>& a);

}  // namespace tulvo::audio
