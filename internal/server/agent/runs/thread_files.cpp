/*
 * Loads a project's stored conversations and puts their runs in order. readThreads lists the
 * thread files, reads them newest first through readThread and stops once enough runs are held.
 * Settle then turns a run stored as active into a paused one, and OrderByStart sorts runs by the
 * moment they started rather than by the text of the time.
 */
#include "internal/server/agent/runs/thread_files.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/safefile/entries.h"
#include "internal/safefile/read.h"
#include "internal/server/agent/runs/pause.h"
#include "internal/server/agent/runs/thread_names.h"
#include "internal/server/agent/runs/thread_pictures.h"

namespace tulvo::runs {

namespace fs = std::filesystem;

namespace {

// Reads exactly n digits at position at. Returns false, leaving v alone, when the text is too
// short or holds anything else.
bool digits(std::string_view s, size_t at, size_t n, int64_t& v) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  std::from_chars(s.data() + at, s.data() + at + n, v);
  return true;
}

// Seconds since 1970 and nanoseconds of an RFC 3339 time (whole nanoseconds
// would not reach the zero time); none for a text that is none.
using Instant = std::pair<int64_t, int64_t>;
std::optional<Instant> instant(std::string_view s) {
  int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  // The length test must come before the separators are indexed; digits checks its own bounds.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  size_t at = 19;
  int64_t frac = 0;
  if (at < s.size() && s[at] == '.') {
    int64_t scale = 100000000;
    // ".25" adds 200000000 and 50000000 for 250000000 ns. From the tenth digit on scale is 0, so
    // further digits are read but add nothing.
    for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, scale /= 10)
      frac += (s[at] - '0') * scale;
  }
  int64_t offset = 0;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int64_t oh = 0, om = 0;
    if (!digits(s, at + 1, 2, oh) || !digits(s, at + 4, 2, om)) return std::nullopt;
    // Subtracted below to reach UTC: 12:00:00+02:00 has an offset of 7200 s and becomes 10:00:00Z.
    offset = (s[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  } else if (at >= s.size() || (s[at] != 'Z' && s[at] != 'z')) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const sys_days day{year(static_cast<int>(y)) / month(static_cast<unsigned>(mo)) /
                     static_cast<unsigned>(d)};
  const int64_t secs = day.time_since_epoch() / seconds(1) + h * 3600 + mi * 60 + sec - offset;
  return Instant{secs, frac};
}

}  // namespace

errs::Result<std::vector<Run>> readThread(const std::string& folder, const std::string& path) {
  auto bytes = safefile::Read(path);
  if (!bytes) return bytes.error();
  std::vector<Run> runs;
  if (auto st = jsonform::fromJSON(*bytes, runs); !st) return st.error();
  for (Run& r : runs) r.images = picturesIn(folder, r.images);
  return runs;
}

ThreadsRead readThreads(const std::string& folder) {
  ThreadsRead out;
  struct file {
    std::string path;
    fs::file_time_type time;
  };
  std::vector<file> files;
  std::error_code ec;
  for (const auto& e : safefile::SortedEntries(folder + "/threads", ec)) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".json")) continue;
    std::error_code tec;
    const auto time = e.last_write_time(tec);
    if (tec) continue;
    // Taken from the file name before any content is read, so conversations that can't be parsed
    // or aren't loaded still count towards the highest number.
    out.highest = std::max(out.highest, RunNumber(name));
    files.push_back({e.path().string(), time});
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const file& a, const file& b) { return a.time > b.time; });
  for (const file& f : files) {
    // Tested between files, so a conversation is never cut in half. If 3 more runs would reach the
    // limit and the next file has 10, all 10 are taken.
    if (out.runs.size() >= kHeldRuns) break;
    auto runs = readThread(folder, f.path);
    if (!runs) {
      logtail::Logf("agent: conversation {} can't be read: {}", f.path, runs.error().message());
      // One damaged conversation is logged and passed over; the others still load.
      continue;
    }
    for (Run& r : *runs) out.runs.push_back(std::move(r));
  }
  return out;
}

void Settle(Run& run, std::chrono::system_clock::time_point now) {
  if (Active(run.status)) MarkPaused(run, "Paused when the editor stopped", now);
}

void OrderByStart(std::vector<Run>& runs) {
  std::vector<std::pair<Instant, Run>> keyed;
  keyed.reserve(runs.size());
  for (Run& r : runs) {
    // Each time is parsed once, before its run is moved from. A start that can't be parsed gets
    // the smallest key and sorts first.
    const Instant at = instant(r.started).value_or(Instant{std::numeric_limits<int64_t>::min(), 0});
    keyed.emplace_back(at, std::move(r));
  }
  // Stable, so runs with equal starts keep the order they came in.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  runs.clear();
  for (auto& [at, r] : keyed) runs.push_back(std::move(r));
}

}  // namespace tulvo::runs
