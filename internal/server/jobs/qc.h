// What one pass of FFmpeg over a finished render measures: the loudness,
// true peak and loudness range of its sound and the stretches of black and
// of frozen picture, in the timeline's frames.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::jobs {

struct QC {
  double Loudness = 0;  // integrated, LUFS
  double TruePeak = 0;  // dBFS, never below -144
  double LRA = 0;       // LU
  // [first frame, end frame] of the timeline, each.
  std::vector<std::vector<int64_t>> Black;
  std::vector<std::vector<int64_t>> Frozen;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("lufs", &QC::Loudness), field("true_peak", &QC::TruePeak),
                      field("lra", &QC::LRA), field("black", &QC::Black),
                      field("frozen", &QC::Frozen)};
  }
};

// The measurement read from FFmpeg's output for a render of the frames
// [first, end) of a timeline at rate frames a second; values not found stay
// 0, and a freeze still going when the file ends lasts to end.
QC QCOf(std::string_view out, int64_t first, int64_t end, double rate);

// Measures the file, its picture alone when it has no sound; fails only
// when FFmpeg or ffprobe does.
errs::Result<QC> renderQC(std::stop_token stop, const std::string& file, int64_t first, int64_t end,
                          double rate);

// The size in bytes of the regular file at path; 0 for none or anything
// else (a folder).
int64_t sizeOf(const std::string& path);

}  // namespace tulvo::jobs
