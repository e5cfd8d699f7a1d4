/*
 * Reads two figures from a loudness report: R128Summary cuts the text at its last summary heading,
 * and field parses the number after each mark.
 */
#include "internal/deliver/r128.h"

#include <charconv>
#include <cmath>

namespace tulvo::deliver {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first field after the mark, as a finite number.
bool field(std::string_view text, std::string_view mark, double& v) {
  const size_t at = text.find(mark);
  if (at == std::string_view::npos) return false;
  size_t a = at + mark.size();
  while (a < text.size() && space(text[a])) ++a;
  size_t b = a;
  while (b < text.size() && !space(text[b])) ++b;
  double got = 0;
  auto [end, ec] = std::from_chars(text.data() + a, text.data() + b, got);
  // The number must fill the whole field, so "-23.0LUFS" fails; "-inf" parses but is not finite.
  if (ec != std::errc() || end != text.data() + b || !std::isfinite(got)) return false;
  v = got;
  return true;
}

}  // namespace

R128 R128Summary(std::string_view out) {
  const size_t at = out.rfind("Summary:");
  if (at == std::string_view::npos) return {};
  R128 r;
  // A failed read leaves the default 0 in place.
  const bool i = field(out.substr(at), "I:", r.I);
  const bool p = field(out.substr(at), "Peak:", r.peak);
  r.ok = i && p;
  return r;
}

}  // namespace tulvo::deliver
