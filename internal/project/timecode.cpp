/*
 * Splits a time code into exactly four numbers, counts frames at the rounded rate and takes off
 * the dropped numbers. TCSeconds builds on TCFrames, which gets the drop from DropPerMinute.
 */
#include "internal/project/timecode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace {

constexpr std::string_view separators = ":;,.";

// Fields above this cannot come from a time code; they keep the sums of
// the fields far from overflow.
constexpr int64_t largestField = 1'000'000'000;

}  // namespace

int64_t DropPerMinute(double rate) {
  const int64_t n = textfmt::Round(rate);
  // 29.97 is 0.03 away from 30, so it drops 30 / 15 = 2; 59.94 drops 60 / 15 = 4.
  if (std::abs(rate - static_cast<double>(n)) < 0.001 || (n != 30 && n != 60)) return 0;
  return n / 15;
}

std::optional<int64_t> TCFrames(std::string_view tc, bool drop, double rate) {
  const std::string text = textfmt::TrimSpace(tc);
  if (!(rate > 0) || !std::isfinite(rate)) return std::nullopt;
  std::array<int64_t, 4> fields{};
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    if (separators.find(text[at]) != std::string_view::npos) {
      ++at;
      continue;
    }
    size_t end = text.find_first_of(separators, at);
    if (end == std::string::npos) end = text.size();
    if (count == fields.size()) return std::nullopt;
    int64_t v = 0;
    auto [stop, ec] = std::from_chars(text.data() + at, text.data() + end, v);
    // The stop check refuses "1x", which from_chars would read as 1, and v < 0 refuses the minus
    // sign it accepts.
    if (ec != std::errc() || stop != text.data() + end || v < 0 || v > largestField)
      return std::nullopt;
    fields[count++] = v;
    at = end;
  }
  if (count != fields.size()) return std::nullopt;
  const auto [hours, minutes, seconds, frames] = fields;
  const int64_t nominal = textfmt::Round(rate);
  const int64_t d = DropPerMinute(rate);
  const int64_t secs = hours * 3600 + minutes * 60 + seconds;
  const int64_t total = hours * 60 + minutes;
  int64_t counted = 0;
  // The fields are bounded but the rate is not, so a huge rate can still overflow the product.
  if (__builtin_mul_overflow(secs, nominal, &counted) ||
      __builtin_add_overflow(counted, frames, &counted))
    return std::nullopt;
  // At 01:00:00;00 and 29.97, total is 60 minutes, less 6 tenth ones leaves 54, and 2 * 54 = 108
  // numbers come off.
  if ((drop || text.find_first_of(";,") != std::string::npos) && d > 0)
    counted -= d * (total - total / 10);
  return counted;
}

double TCSeconds(std::string_view tc, double rate) {
  if (!(rate > 0)) return 0;
  auto frames = TCFrames(tc, false, rate);
  return frames ? static_cast<double>(*frames) / rate : 0;
}

}  // namespace tulvo::project
