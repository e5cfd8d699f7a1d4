// The closing summary of FFmpeg's loudness meter (ebur128 with its true
// peak on), the values as printed.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::jobs {

struct MeterSummary {
  std::string lufs;  // integrated loudness
  std::string lra;   // loudness range
  std::string peak;  // true peak, "-inf" for silence
};

// The last of each value in the output, which is the summary's as the
// running lines come before it; empty when missing.
MeterSummary MeterSummaryOf(std::string_view out);

}  // namespace tulvo::jobs
