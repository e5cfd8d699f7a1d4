/*
 * Picks the integrated loudness, loudness range and true peak out of FFmpeg's printed output, one
 * pattern for each, as text.
 */
#include "internal/server/jobs/meter_summary.h"

#include <re2/re2.h>

namespace tulvo::jobs {

namespace {

// The first group of the last match.
std::string last(std::string_view out, const RE2& re) {
  // Each match is consumed from rest, so the loop ends after the last one.
  re2::StringPiece rest(out.data(), out.size());
  std::string v, found;
  while (RE2::FindAndConsume(&rest, re, &v)) found = v;
  return found;
}

}  // namespace

MeterSummary MeterSummaryOf(std::string_view out) {
  static const RE2 lufs{R"(I:\s+(-?[\d.]+) LUFS)"};
  static const RE2 lra{R"(LRA:\s+([\d.]+) LU)"};
  static const RE2 peak{R"(Peak:\s+(-?[\d.]+|-inf) dBFS)"};
  return {.lufs = last(out, lufs), .lra = last(out, lra), .peak = last(out, peak)};
}

}  // namespace tulvo::jobs
