// The two FFmpeg passes over a reference film: every frame tiny and
// measured, then six frames a second for words and contact sheets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/reference/join_finder.h"

namespace tulvo::server_reference {

using Clock = std::chrono::steady_clock;

// The pixels of a frame that palettes are made of: every fourth pixel of
// every fourth row of the 64×36 frame, kept as bytes R, G, B.
inline constexpr int kSampleCount = 144;
inline constexpr size_t kSampleBytes = kSampleCount * 3;

// The stretch of the film a pass reads, in seconds; to of 0 is its end.
struct Range {
  std::string file;
  double from = 0, to = 0;
};

struct FirstPass {
  std::vector<reference::refFrame> frames;
  std::vector<reference::refLook> looks;
  std::vector<uint8_t> samples;  // kSampleBytes a frame, in frame order
};

// Decodes every frame at 64×36 and measures it. Only a FFmpeg that cannot
// start or runs past the deadline is an error: a film that stops decoding
// early keeps the frames it gave. expect, the frames the range should
// hold, sizes the lists once.
errs::Result<FirstPass> refPassOne(const Range& range, int64_t expect, Clock::time_point deadline);

// Hands each frame of six a second, 320 × h packed RGB, with its number
// from 0; any failure of the run is an error.
errs::Status refPassTwo(const Range& range, int h, Clock::time_point deadline,
                        const std::function<void(int64_t, std::string_view)>& each);

}  // namespace tulvo::server_reference
