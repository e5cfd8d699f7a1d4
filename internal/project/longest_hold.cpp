#include "internal/project/longest_hold.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "internal/project/ff_stream.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace {

// Reading every packet's time of a long film takes a while.
constexpr std::chrono::seconds holdTime{1800};

}  // namespace

double holdOf(std::vector<double> times) {
  if (times.size() <= 2) return 0;
  std::sort(times.begin(), times.end());
  std::vector<double> gaps;
  gaps.reserve(times.size() - 1);
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  const double median = gaps[gaps.size() / 2];
  return gaps.back() > 1.5 * median ? gaps.back() : 0;
}

double LongestHold(std::stop_token stop, const std::string& path, int stream) {
  std::vector<double> times;
  Lines lines(64 * 1024, [&](std::string_view line) {
    std::string text = textfmt::TrimSpace(line);
    while (!text.empty() && text.back() == ',') text.pop_back();
    double t = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), t);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(t))
      times.push_back(t);
  });
  errs::Status ran = Streamed(
      std::move(stop), holdTime, "ffprobe",
      {"-v", "error", "-select_streams", std::to_string(stream), "-show_entries", "packet=pts_time",
       "-of", "csv=p=0", FileArg(path)},
      [&](std::string_view block) { lines(block); }, nullptr);
  if (!ran) return 0;
  lines.Finish();
  return holdOf(std::move(times));
}

}  // namespace tulvo::project
