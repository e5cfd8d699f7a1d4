/*
 * Reads UTF-8 one character at a time through next, on which the three public functions rest. The
 * two checks stop at its first negative result; mendedUtf8 writes one U+FFFD for it and skips that
 * many bytes. next doesn't return 0, so the loops always move on.
 */
#include "ofx/src/main/utf8.h"

namespace tulvo::ofx {
namespace {

// The length of the valid character at s[i] (> 0), or minus the length of
// the longest start of one that is there (< 0); code receives a valid one.
int next(std::string_view s, size_t i, char32_t& code) {
  auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned c = b(0);
  if (c < 0x80) {
    code = c;
    return 1;
  }
  int n;
  // These bounds hold for the second byte alone: they shut out overlong forms (E0, F0), surrogates
  // (ED) and values above 10FFFF (F4).
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  // The mask keeps the payload of the first byte: for E2 82 AC it is 0F, and code grows from 2
  // over 82 to 20AC.
  code = c & (0x7F >> n);
  for (int k = 1; k < n; ++k) {
    unsigned t = b(size_t(k));
    // E2 82 41 gives -2, so the 41 is read afresh as a character.
    if (i + size_t(k) >= s.size() || t < lo || t > hi) return -k;
    code = (code << 6) | (t & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return n;
}

bool whiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool validUtf8(std::string_view s) {
  char32_t code;
  for (size_t i = 0; i < s.size();) {
    int n = next(s, i, code);
    if (n < 0) return false;
    i += size_t(n);
  }
  return true;
}

bool onlyWhiteSpace(std::string_view s) {
  char32_t code;
  for (size_t i = 0; i < s.size();) {
    int n = next(s, i, code);
    if (n < 0 || !whiteSpace(code)) return false;
    i += size_t(n);
  }
  return true;
}

std::string mendedUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char32_t code;
  for (size_t i = 0; i < s.size();) {
    int n = next(s, i, code);
    if (n > 0) {
      out.append(s.substr(i, size_t(n)));
      i += size_t(n);
    } else {
      out += "\xEF\xBF\xBD";
      i += size_t(-n);
    }
  }
  return out;
}

}  // namespace tulvo::ofx
