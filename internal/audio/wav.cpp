/*
 * Serialises two channels into a WAV byte string, a fixed header followed by interleaved samples.
 * Numbers go through put16() and put32(), which emit the low byte first whatever the host's byte
 * order. The sizes in the header come from the frame count, so no patching is needed afterwards.
 */
#include "internal/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/audio/sfx_blocks.h"

namespace tulvo::audio {

namespace {

void put16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}

void put32(std::string& out, uint32_t v) {
  put16(out, uint16_t(v & 0xffff));
  put16(out, uint16_t(v >> 16));
}

// Scaling by 32767 keeps the range symmetric: -1 gives -32767, and -32768 never occurs.
int16_t sample(double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)); }

}  // namespace

std::string WavOf(const std::vector<double>& left, const std::vector<double>& right) {
  const uint32_t n = uint32_t(left.size());
  std::string out;
  out.reserve(44 + 4 * size_t(n));
  out += "RIFF";
  // The RIFF size leaves out the first 8 bytes: 10 frames give 76 in a file of 84.
  put32(out, 36 + 4 * n);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 2);  // channels
  put32(out, SFXRate);
  put32(out, SFXRate * 4);  // bytes a second
  put16(out, 4);            // bytes a frame
  put16(out, 16);           // bits a sample
  out += "data";
  put32(out, 4 * n);
  for (uint32_t i = 0; i < n; ++i) {
    put16(out, uint16_t(sample(left[i])));
    put16(out, uint16_t(sample(right[i])));
  }
  return out;
}

}  // namespace tulvo::audio
