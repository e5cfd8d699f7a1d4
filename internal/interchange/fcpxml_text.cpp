/*
 * Turns frame counts, strings, colours and font faces into the text an FCPXML document holds. For
 * a time, FrameDur gives the length of one frame, SecondsOf multiplies and reduces it, and
 * Rational prints the fraction. Past FrameDur, times stay integer fractions, so sums pick up no
 * rounding drift. Unusable input yields a fallback or a replacement character, not an error.
 */
#include "internal/interchange/fcpxml_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "internal/project/rates.h"
#include "internal/text/fonts.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

std::pair<int64_t, int64_t> FrameDur(double rate, double fallback) {
  // The negated comparison also catches NaN, which is never greater than 0.
  if (!(rate > 0) || !std::isfinite(rate)) {
    if (!(fallback > 0) || !std::isfinite(fallback)) return {1, 24};
    rate = fallback;
  }
  const std::string arg = project::RateArg(rate);
  // RateArg decides what counts as an NTSC rate: for 23.976, atoll reads the 24000 before the
  // slash, giving 1001/24000.
  if (const size_t slash = arg.find("/1001"); slash != std::string::npos)
    return {1001, std::atoll(arg.substr(0, slash).c_str())};
  if (rate == std::floor(rate)) return {1, static_cast<int64_t>(rate)};
  return {1000, textfmt::Round(1000 * rate)};
}

namespace {

// A clip pushed to the far end of the frame range ends near the int64
// limit, which times 1001 needs more room.
std::string whole(__int128 v) {
  const bool minus = v < 0;
  // Negating after the cast keeps the lowest value defined, as it has no positive counterpart.
  unsigned __int128 u = minus ? -static_cast<unsigned __int128>(v) : v;
  std::string digits;
  // Runs at least once, so zero gives "0".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u != 0);
  return minus ? "-" + digits : digits;
}

Seconds reduced(__int128 num, __int128 den) {
  // Euclid's algorithm leaves the common divisor in a. It needs den above 0, and the sign stays on
  // num. For 0/24 the divisor is 24, giving 0/1.
  __int128 a = num < 0 ? -num : num, b = den;
  while (b != 0) a = std::exchange(b, a % b);
  if (a > 1) num /= a, den /= a;
  return {num, den};
}

}  // namespace

Seconds SecondsOf(int64_t frames, double rate) {
  // Without a fallback, an unusable rate counts as 24 frames a second.
  const auto [n, d] = FrameDur(rate);
  // 86400 frames at 23.976 make 86486400/24000, which reduces by 4800 to 18018/5.
  return reduced(static_cast<__int128>(frames) * n, d);
}

Seconds operator+(const Seconds& a, const Seconds& b) {
  // Equal denominators need no products, but the sum may still reduce: 1/4 + 1/4 is 2/4.
  if (a.d == b.d) return reduced(a.n + b.n, a.d);
  return reduced(a.n * b.d + b.n * a.d, a.d * b.d);
}

std::string Rational(const Seconds& s) {
  // Expects lowest terms: 48/24 would print as it stands, not as "2s".
  if (s.d == 1) return whole(s.n) + "s";
  return whole(s.n) + "/" + whole(s.d) + "s";
}

std::string Rational(int64_t frames, double rate) { return Rational(SecondsOf(frames, rate)); }

namespace {

bool xmlChar(int32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

std::string XMLEsc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const textfmt::Rune r = textfmt::decode(s, i);
    switch (r.cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // A parser turns literal white space in an attribute value into spaces; references survive.
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        if (xmlChar(r.cp))
          out.append(s.substr(i, r.len));
        else
          out += "\uFFFD";
    }
    i += r.len;
  }
  return out;
}

std::string Short(std::string_view s) {
  std::string joined;
  for (const std::string& w : textfmt::SplitWords(s)) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  // A byte offset moved by whole code points, so the cut never splits a character.
  size_t at = 0;
  for (int n = 0; n < 40 && at < joined.size(); ++n) at += textfmt::decode(joined, at).len;
  if (at >= joined.size()) return joined;
  return joined.substr(0, at) + "…";
}

std::string FCPColor(std::string_view hex) {
  if (hex.size() != 7) return "1 1 1 1";
  double part[3];
  for (int i = 0; i < 3; ++i) {
    const std::string pair(hex.substr(1 + 2 * i, 2));
    char* end = nullptr;
    const long v = std::strtol(pair.c_str(), &end, 16);
    // strtol takes a sign or a single digit; only two hex digits count.
    const bool hexPair = std::isxdigit(static_cast<unsigned char>(pair[0])) &&
                         std::isxdigit(static_cast<unsigned char>(pair[1]));
    // A bad pair zeroes its own part only; 80 gives 128/255, printed as 0.502.
    part[i] = hexPair && end == pair.c_str() + 2 ? v / 255.0 : 0;
  }
  return fmt::format("{:.3f} {:.3f} {:.3f} 1", part[0], part[1], part[2]);
}

std::string FamilyOf(const errs::Result<text::FaceRef>& face) {
  // The order matters: the result must be ok and the reference set before the name is read.
  if (!face.ok() || !*face || (*face)->family.empty()) return "Helvetica";
  return (*face)->family;
}

std::string StyleOf(const errs::Result<text::FaceRef>& face) {
  if (!face.ok() || !*face || (*face)->style.empty()) return "Regular";
  return (*face)->style;
}

std::string FontFamily(std::string_view id, bool bold) { return FamilyOf(text::FaceOf(id, bold)); }

std::string FontStyle(std::string_view id, bool bold) { return StyleOf(text::FaceOf(id, bold)); }

}  // namespace tulvo::interchange
