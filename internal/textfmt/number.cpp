#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::textfmt {

namespace {

// An integral (or infinite) double as int64, clamped to the int64 range.
int64_t saturate(double whole) {
  constexpr double two63 = 9223372036854775808.0;
  if (whole >= two63) return std::numeric_limits<int64_t>::max();
  if (whole < -two63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(whole);
}

}  // namespace

std::string ShortNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";

  // The shortest round-trip digits, in scientific form: "-1.2345e+06".
  // 32 bytes hold any double this way (24 at most), so it cannot fail.
  char buf[32];
  const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  const std::string_view sci(buf, static_cast<size_t>(end - buf));

  const size_t e = sci.find('e');
  int exp = 0;
  std::from_chars(sci.data() + e + 2, sci.data() + sci.size(), exp);
  if (sci[e + 1] == '-') exp = -exp;
  if (exp < -4 || exp >= 6) return std::string(sci);  // already spelled as %e

  const bool neg = sci.front() == '-';
  std::string digits;
  for (char c : sci.substr(neg ? 1 : 0, e - (neg ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  const int nd = static_cast<int>(digits.size());
  const int dp = exp + 1;  // digits before the decimal point

  std::string out = neg ? "-" : "";
  if (dp <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-dp), '0');
    out += digits;
  } else if (dp >= nd) {
    out += digits;
    out.append(static_cast<size_t>(dp - nd), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(dp));
    out += '.';
    out.append(digits, static_cast<size_t>(dp));
  }
  return out;
}

std::optional<int64_t> WholeOf(std::string_view text) {
  // from_chars takes a minus but not a plus.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::string NumberList(const std::vector<int64_t>& list) {
  return fmt::format("[{}]", fmt::join(list, " "));
}

int64_t Round(double v) {
  if (std::isnan(v)) return 0;
  return saturate(std::round(v));
}

int64_t nominal(double fps) {
  if (std::isnan(fps)) return 0;
  return saturate(std::floor(fps + 0.5));
}

}  // namespace tulvo::textfmt
