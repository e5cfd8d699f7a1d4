// Stereo samples as a canonical 16-bit PCM WAV file at SFXRate.
#pragma once

#include <string>
#include <vector>

namespace tulvo::audio {

// The file's bytes: the 44-byte header and one (left, right) pair of signed
// 16-bit samples per frame, little-endian; values beyond ±1 are clamped.
// The frames are as many as left holds; right must hold as many.
std::string WavOf(const std::vector<double>& left, const std::vector<double>& right);

}  // namespace tulvo::audio
