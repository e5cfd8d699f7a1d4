/*
 * Reads attribute text as numbers, seconds and frame counts. FXNumber does the parsing for both
 * FXNumbers and FXTimeOf, so its rules on signs and trailing text hold for lists and times too.
 * FXTime turns a bad time into 0, so a caller that must tell the two apart asks FXTimeOf.
 */
#include "internal/interchange/fcpxml_time.h"

#include <charconv>
#include <cmath>

#include "internal/jsonform/record.h"
#include "internal/project/rates.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

std::optional<double> FXNumber(std::string_view s) {
  // std::from_chars takes no leading plus, so one is removed first.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.starts_with('+')) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also reads "inf" and "nan", and stops without an error at trailing text, as in
  // "5px".
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<std::vector<double>> FXNumbers(std::string_view s, size_t n) {
  const std::vector<std::string> items = textfmt::SplitWords(s);
  if (items.size() < n) return std::nullopt;
  std::vector<double> out;
  for (size_t i = 0; i < n; ++i) {
    const auto v = FXNumber(items[i]);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

double FXTime(std::string_view s) { return FXTimeOf(s).value_or(0); }

std::optional<double> FXTimeOf(std::string_view s) {
  const std::string t = textfmt::TrimSpace(s);
  std::string_view v = t;
  if (v.ends_with('s')) v.remove_suffix(1);
  if (v.empty()) return 0;
  if (const size_t slash = v.find('/'); slash != v.npos) {
    const auto n = FXNumber(v.substr(0, slash));
    const auto d = FXNumber(v.substr(slash + 1));
    // "1001/24000s" gives about 0.0417; two finite parts can still overflow when divided.
    if (!n || !d || *d == 0 || !std::isfinite(*n / *d)) return std::nullopt;
    return *n / *d;
  }
  return FXNumber(v);
}

bool FXFrames(double seconds, double rate, int64_t& out) {
  const double f = std::round(seconds * project::ExactRate(rate));
  // Tested before the cast, since casting a double that int64_t cannot hold is undefined; on
  // false, out is left as it was.
  if (!std::isfinite(f) || std::fabs(f) > static_cast<double>(jsonform::kMaxInt)) return false;
  out = static_cast<int64_t>(f);
  return true;
}

}  // namespace tulvo::interchange
