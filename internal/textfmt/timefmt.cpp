/*
 * Spells frame counts and clock times as text and reads times back. Both time spellings go through
 * split, which cuts a time into seconds and a fraction, and stamp, which turns the seconds into
 * date and clock fields.
 */
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::textfmt {

namespace {

constexpr int64_t nanosPerSecond = 1'000'000'000;

// A time as whole seconds since 1970 (rounded down, so times before 1970
// keep a fraction of 0 to 1) and its nanoseconds. Worked in plain integers:
// the seconds of the clock's earliest time do not fit in nanoseconds.
struct Instant {
  int64_t seconds;
  // From 0 to 999999999, also before 1970.
  int64_t nanos;
};

Instant split(std::chrono::system_clock::time_point t) {
  const int64_t ns = std::chrono::floor<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  Instant at{ns / nanosPerSecond, ns % nanosPerSecond};
  // Division rounds towards zero, so -1 ns gives 0 s and -1 ns; borrowing a second makes it -1 s
  // and 999999999 ns.
  if (at.nanos < 0) {
    at.seconds -= 1;
    at.nanos += nanosPerSecond;
  }
  return at;
}

// "2006-01-02T15:04:05" in UTC.
std::string stamp(int64_t seconds) {
  constexpr int64_t perDay = 86400;
  int64_t days = seconds / perDay;
  int64_t rest = seconds % perDay;
  // The same borrowing for days: second -1 is day -1 at 86399, or 23:59:59.
  if (rest < 0) {
    days -= 1;
    rest += perDay;
  }
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     rest / 3600, rest / 60 % 60, rest % 60);
}

}  // namespace

std::string timecode(int64_t frames, int64_t rate) {
  const int64_t f = std::max<int64_t>(frames, 0);
  const int64_t r = std::max<int64_t>(rate, 1);
  const int64_t s = f / r;
  return fmt::format("{:02}:{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60, f % r);
}

std::string RFC3339(std::chrono::system_clock::time_point t) {
  return stamp(split(t).seconds) + "Z";
}

std::string RFC3339Nano(std::chrono::system_clock::time_point t) {
  const Instant at = split(t);
  std::string out = stamp(at.seconds);
  if (at.nanos != 0) {
    // Padding to nine digits keeps leading zeros: 1 ns is .000000001, not .1.
    std::string fraction = fmt::format("{:09}", at.nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.' + fraction;
  }
  return out + "Z";
}

std::string NowRFC3339Nano() { return RFC3339Nano(std::chrono::system_clock::now()); }

std::optional<std::chrono::system_clock::time_point> ParseRFC3339(std::string_view text) {
  std::tm tm{};
  // sscanf needs a closing zero byte, which a view may lack.
  const std::string t(text);
  char zone = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
      (zone != 'Z' && zone != '.') || tm.tm_year < 1970)
    return std::nullopt;
  // The C calendar counts years from 1900 and months from 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC; mktime would apply the local zone.
  return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

}  // namespace tulvo::textfmt
