// What the media benchmarks share: ffmpeg run for their fixtures, the
// seconds and processor seconds a measured stretch took, and the copy rate
// of all cores, the floor of moving frames.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/floor_pairs.h"
#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "internal/text/parallel.h"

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

// Seconds ffmpeg takes to write what the arguments ask for to a pipe that
// is read and dropped: the floor of work that reads decoded frames. The
// bytes it wrote must come to at least want, else the benchmark ends.
inline double pipedSeconds(const std::vector<std::string>& args, size_t want) {
  osproc::Command cmd{.program = "ffmpeg", .args = {"-v", "error", "-nostdin"}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  size_t bytes = 0;
  const auto start = Clock::now();
  errs::Status st = osproc::Stream(
      {}, osproc::DecodeTime, cmd, [&](std::string_view block) { bytes += block.size(); }, nullptr);
  const double secs = secondsSince(start);
  if (!st) throw std::runtime_error(st.error().message());
  if (bytes < want)
    throw std::runtime_error("ffmpeg gave " + std::to_string(bytes) + " bytes, not " +
                             std::to_string(want));
  return secs;
}

// Bytes per second that all cores copy.
inline double copyRate() {
  const size_t n = size_t(512) << 20;
  std::vector<uint8_t> from(n, 1), to(n, 0);
  const int parts = 1024;
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    text::Parallel(parts, [&](int lo, int hi) {
      const size_t a = n * size_t(lo) / parts, b = n * size_t(hi) / parts;
      std::memcpy(to.data() + a, from.data() + a, b - a);
    });
    const double secs = secondsSince(start);
    best = std::max(best, 2.0 * double(n) / secs);
  }
  benchmark::DoNotOptimize(to.data());
  return best;
}

}  // namespace tulvo::bench
