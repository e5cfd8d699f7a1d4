/*
 * Turns a sound into a JSON list of peaks. FFmpeg decodes to mono floats at 48 kHz, and each block
 * it delivers goes to one Peaks object, which keeps unfinished samples and groups between blocks.
 * The text is built and written only after FFmpeg has succeeded.
 */
#include "internal/project/wave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "internal/jsonform/writer.h"
#include "internal/project/ff_stream.h"
#include "internal/safefile/write.h"

namespace tulvo::project {

static_assert(std::endian::native == std::endian::little, "samples are read as they lie");

void Peaks::sample(float v) {
  const float a = std::fabs(v);
  if (a > peak_) peak_ = a;  // a NaN never raises the peak
  if (++inGroup_ < waveGroup) return;
  // Limiting to 1 comes before the square root, which lifts quiet sounds: a peak of 0.5 gives
  // 0.707 * 255 = 180.3, stored as 180.
  const double peak = std::min(1.0f, peak_);
  peaks_.push_back(static_cast<uint8_t>(std::min(255.0, std::floor(std::sqrt(peak) * 255.0))));
  inGroup_ = 0;
  peak_ = 0;
}

void Peaks::Add(std::string_view bytes) {
  // Completes a sample that the previous block cut in two; afterwards either nothing is held over
  // or the block is used up.
  while (partLen_ > 0 && partLen_ < 4 && !bytes.empty()) {
    part_[partLen_++] = bytes.front();
    bytes.remove_prefix(1);
    if (partLen_ == 4) {
      float v;
      std::memcpy(&v, part_, 4);
      sample(v);
      partLen_ = 0;
    }
  }
  while (bytes.size() >= 4) {
    float v;
    // Copied, as a block need not be aligned for floats.
    std::memcpy(&v, bytes.data(), 4);
    sample(v);
    bytes.remove_prefix(4);
  }
  // At most three bytes are left for the next call.
  for (char c : bytes) part_[partLen_++] = c;
}

std::string WaveJSON(const std::vector<uint8_t>& peaks) {
  std::string out;
  out.reserve(peaks.size() * 4 + 32);
  jsonform::Writer w(out);
  w.beginObject();
  w.key("peaks");
  w.beginArray();
  for (uint8_t p : peaks) w.integer(p);
  w.endArray();
  w.key("rate");
  w.integer(waveRate);
  w.endObject();
  return out;
}

errs::Status Wave(std::stop_token stop, const std::string& input, const std::string& output) {
  Peaks peaks;
  errs::Status ran = FFStream(
      std::move(stop),
      {"-v", "error", "-nostdin", "-i", FileArg(input), "-ac", "1", "-ar", "48000", "-f", "f32le",
       "-"},
      [&](std::string_view block) { peaks.Add(block); }, nullptr);
  if (!ran) return errs::Error("the sound could not be read", "", ran.error());
  return safefile::Write(output, WaveJSON(peaks.Done()), 0644);
}

}  // namespace tulvo::project
