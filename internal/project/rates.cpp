#include "internal/project/rates.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace tulvo::project {

namespace {

constexpr std::array<double, 12> standardRates = {23.976, 24, 25,    29.97, 30,     47.952,
                                                  48,     50, 59.94, 60,    119.88, 120};

constexpr std::pair<double, std::string_view> ntscRates[] = {
    {23.976, "24000/1001"}, {29.97, "30000/1001"},   {47.952, "48000/1001"},
    {59.94, "60000/1001"},  {119.88, "120000/1001"},
};

// The whole text as a number; 0 when it does not read.
double number(std::string_view text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return 0;
  return v;
}

}  // namespace

double Ratio(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == text.npos) return number(text);
  const double den = number(text.substr(slash + 1));
  if (den == 0) return 0;
  return number(text.substr(0, slash)) / den;
}

double SnapRate(double measured) {
  for (double rate : standardRates)
    if (std::abs(measured - rate) < 0.02) return rate;
  return std::round(measured * 1000) / 1000;
}

std::string RateArg(double rate) {
  for (const auto& [r, text] : ntscRates)
    if (rate == r) return std::string(text);
  return fmt::format("{}", rate);
}

double ExactRate(double rate) {
  for (const auto& [r, text] : ntscRates)
    if (rate == r) return Ratio(text);
  return rate;
}

int64_t FramesIn(double seconds, double rate) {
  // A thousandth of a frame covers the probe's six decimals at any rate it
  // reads, and is far short of a frame the stream holds only part of.
  const double frames = seconds * ExactRate(rate);
  if (!(frames > 0) || !std::isfinite(frames)) return 0;
  return static_cast<int64_t>(std::floor(frames + 0.001));
}

}  // namespace tulvo::project
