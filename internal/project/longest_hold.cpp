/*
 * Finds where a picture stream stands still by looking for a gap between packet times that is far
 * above the usual one. The output of ffprobe arrives in blocks, is cut into lines, and each
 * readable line adds a time to its stream's list. Only after the whole run has succeeded is each
 * list judged.
 */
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
  // Packets come in decoding order, in which display times can run backwards, so neighbours exist
  // only after sorting.
  std::sort(times.begin(), times.end());
  std::vector<double> gaps;
  gaps.reserve(times.size() - 1);
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  // With an even count this is the upper middle gap. For gaps of 0.04 four times and 3.04 once the
  // median is 0.04, the limit 0.06, and the result 3.04.
  const double median = gaps[gaps.size() / 2];
  return gaps.back() > 1.5 * median ? gaps.back() : 0;
}

std::map<int, double> LongestHolds(std::stop_token stop, const std::string& path) {
  std::map<int, std::vector<double>> times;
  Lines lines(64 * 1024, [&](std::string_view line) {
    // "<stream index>,<packet time>", with trailing commas at times.
    std::string text = textfmt::TrimSpace(line);
    while (!text.empty() && text.back() == ',') text.pop_back();
    const size_t comma = text.find(',');
    // Trailing commas are already gone, so a comma found here has at least one character after it.
    if (comma == std::string::npos) return;
    int stream = 0;
    double t = 0;
    const char* first = text.data();
    const char* mid = first + comma;
    const char* last = first + text.size();
    auto [s, sec] = std::from_chars(first, mid, stream);
    auto [end, ec] = std::from_chars(mid + 1, last, t);
    // Both numbers must fill their parts, which drops times such as N/A. A nan would upset the
    // later sort.
    if (sec == std::errc() && s == mid && ec == std::errc() && end == last && std::isfinite(t))
      times[stream].push_back(t);
  });
  errs::Status ran = Streamed(
      std::move(stop), holdTime, "ffprobe",
      {"-v", "error", "-select_streams", "v", "-show_entries", "packet=stream_index,pts_time",
       "-of", "csv=p=0", FileArg(path)},
      [&](std::string_view block) { lines(block); }, nullptr);
  if (!ran) return {};
  lines.Finish();
  std::map<int, double> holds;
  // A stream without a hold still gets an entry, with the value 0.
  for (auto& [stream, each] : times) holds[stream] = holdOf(std::move(each));
  return holds;
}

}  // namespace tulvo::project
