// A sound's waveform for the page: one peak for every 240 samples at
// 48 kHz (200 a second), read from FFmpeg as the samples come.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::project {

inline constexpr int waveGroup = 240;  // samples per peak
inline constexpr int waveRate = 200;   // peaks per second

// Peaks of little-endian 32-bit float samples given in blocks of any size.
class Peaks {
 public:
  void Add(std::string_view bytes);
  // The peaks of every whole group; a last incomplete group is dropped.
  const std::vector<uint8_t>& Done() const { return peaks_; }

 private:
  void sample(float v);

  std::vector<uint8_t> peaks_;
  char part_[4] = {};
  int partLen_ = 0;
  int inGroup_ = 0;
  float peak_ = 0;
};

// wave.json's text: {"peaks":[...],"rate":200}.
std::string WaveJSON(const std::vector<uint8_t>& peaks);

// Writes the waveform of the sound at input to output (mode 0644).
errs::Status Wave(std::stop_token stop, const std::string& input, const std::string& output);

}  // namespace tulvo::project
