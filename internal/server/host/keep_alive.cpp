/*
 * Runs the loop that wakes at a fixed interval and decides whether the host should start a put-off
 * action or end itself for lack of use. Each pass asks due for a decision and acts on it; due only
 * reads the host and the life record, apart from taking the pending action out under the record's
 * lock. The rest turns the idle limit from flag text into nanoseconds and back into text for the
 * log.
 */
#include "internal/server/host/keep_alive.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "internal/logtail/log.h"
#include "internal/server/host/host_actions.h"

namespace tulvo::server {

namespace {

using std::chrono::nanoseconds;

std::optional<int64_t> wholeNumber(std::string_view s) {
  // from_chars accepts a minus sign but no plus sign, so the plus is taken off here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: 10m stops at the m and is refused here, which lets
  // idleExitFlag go on to read it as a duration.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Nanoseconds in one unit of the name, 0 for no unit.
double unitNanos(std::string_view u) {
  if (u == "ns") return 1;
  // The last two look alike but start with different characters, the micro sign and the Greek
  // letter mu.
  if (u == "us" || u == "µs" || u == "μs") return 1e3;
  if (u == "ms") return 1e6;
  if (u == "s") return 1e9;
  if (u == "m") return 60e9;
  if (u == "h") return 3600e9;
  return 0;
}

// A signed run of numbers each with its unit: 1h30m, 1.5h, -90s.
std::optional<nanoseconds> withUnits(std::string_view s) {
  double sign = 1;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    if (s.front() == '-') sign = -1;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  double total = 0;
  // Each pass takes one number and its unit off the front: 1h30m adds 3600e9 and then 30 × 60e9,
  // 5400e9 in all. In 1h30 the last number has an empty unit, which unitNanos answers with 0, so
  // the whole text is refused.
  while (!s.empty()) {
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
    std::string_view number = s.substr(0, n);
    // stod throws when it finds no number and stops at a second point, so both forms are refused
    // before it is called.
    if (number.empty() || number == "." || number.find('.') != number.rfind('.'))
      return std::nullopt;
    std::size_t u = n;
    while (u < s.size() && !((s[u] >= '0' && s[u] <= '9') || s[u] == '.')) ++u;
    double per = unitNanos(s.substr(n, u - n));
    if (per == 0) return std::nullopt;
    total += std::stod(std::string(number)) * per;
    s.remove_prefix(u);
  }
  total *= sign;
  if (std::abs(total) > double(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return nanoseconds(int64_t(total));
}

// The fraction digits of v below one unit of size, trailing zeros dropped.
std::string fraction(int64_t v, int64_t unit) {
  int64_t rest = v % unit;
  if (rest == 0) return "";
  int digits = 0;
  for (int64_t u = unit; u > 1; u /= 10) ++digits;
  // Padding to the unit's width keeps leading zeros: 50 of 1000 becomes 050 and then .05, not .5.
  // The unit must be a power of ten. The rest is not zero here, so the trimming stops at a digit.
  std::string f = fmt::format("{:0{}d}", rest, digits);
  while (f.back() == '0') f.pop_back();
  return "." + f;
}

}  // namespace

nanoseconds idleExitFlag(std::string_view text) {
  if (text.empty()) return nanoseconds(0);
  if (auto secs = wholeNumber(text)) {
    // Tested before the conversion, because that many seconds would overflow a count of
    // nanoseconds.
    if (*secs > std::numeric_limits<int64_t>::max() / 1000000000 ||
        *secs < std::numeric_limits<int64_t>::min() / 1000000000)
      return nanoseconds(0);
    return std::chrono::seconds(*secs);
  }
  return withUnits(text).value_or(nanoseconds(0));
}

std::string durationText(nanoseconds d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  std::string sign = n < 0 ? "-" : "";
  // The most negative count has no positive twin; one nanosecond makes no difference here.
  uint64_t v = n < 0 ? uint64_t(-(n + 1)) + 1 : uint64_t(n);
  if (v < 1000) return fmt::format("{}{}ns", sign, v);
  if (v < 1000000) return fmt::format("{}{}{}µs", sign, v / 1000, fraction(int64_t(v), 1000));
  if (v < 1000000000)
    return fmt::format("{}{}{}ms", sign, v / 1000000, fraction(int64_t(v), 1000000));
  uint64_t secs = v / 1000000000;
  // Built from the right: 5400 seconds give 0s, then (5400 / 60) % 60 = 30 puts 30m in front, then
  // 5400 / 3600 = 1 puts 1h there, for 1h30m0s.
  std::string out = fmt::format("{}{}s", secs % 60, fraction(int64_t(v % 60000000000), 1000000000));
  if (secs >= 60) out = fmt::format("{}m", (secs / 60) % 60) + out;
  if (secs >= 3600) out = fmt::format("{}h", secs / 3600) + out;
  return sign + out;
}

Due due(Host& h, life& l, int64_t nowNanos) {
  if (h.Stopping) return {};
  {
    std::lock_guard lock(l.mu);
    if (!l.pending.empty()) {
      // While an action is pending and work runs, the idle limit isn't looked at, so the host
      // can't end in place of the action.
      if (!idle(h)) return {};
      // Taken out under the lock, so one look alone gets the action and the next finds the slot
      // empty.
      return {std::exchange(l.pending, ""), false};
    }
  }
  // A limit of zero or less means never, which is how an unreadable flag and a negative one both
  // end up.
  if (l.idleExit.count() <= 0 || l.streams > 0) return {};
  if (nowNanos - l.lastAsked <= l.idleExit.count()) return {};
  return {"", idle(h)};
}

void keepAlive(Host& h) {
  life& l = hostLife();
  l.note();
  for (;;) {
    std::this_thread::sleep_for(kKeepAliveEvery);
    Due d = due(h, l, NowNanos());
    if (!d.action.empty()) {
      // Runs on its own thread so that this loop goes on looking. The action is copied because d
      // ends with the pass; h is held by reference and must outlive the thread.
      std::thread([&h, action = d.action] { doAction(h, action); }).detach();
    } else if (d.idleExit) {
      logtail::Logf("nothing works and no one has asked for {}: the host ends",
                    durationText(l.idleExit));
      // Projects are paused before the exit, while their services can still take the call.
      pauseAll(h, "");
      exitHost(h, 0);
    }
  }
}

}  // namespace tulvo::server
