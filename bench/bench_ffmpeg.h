// What the media benchmarks share: ffmpeg run for their fixtures, and the
// seconds a measured stretch took.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/osproc/run.h"

namespace tulvo::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs ffmpeg quietly over the arguments; a fixture that can't be made ends
// the benchmark.
inline void ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  osproc::Ran ran = osproc::CombinedOutput({}, osproc::EncodeTime, "ffmpeg", all);
  if (!ran.status) throw std::runtime_error(ran.status.error().message() + ": " + ran.output);
}

}  // namespace tulvo::bench
