/*
 * Handles UTF-8 text one code point at a time, with utf8proc supplying the decoding, categories
 * and case mapping. The loops over code points share one pattern: decode at a byte position, act
 * on the code point, then advance by the length it reports. Malformed input is not an error here
 * but a code point of -1, and each caller decides what that means: refuse the text, keep the byte
 * or escape it. No state is kept between calls.
 */
#include <string>

#include <fmt/format.h>
#include <utf8proc.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::textfmt {

Rune decode(std::string_view s, size_t pos) {
  utf8proc_int32_t cp = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                  static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
  // Length 1 keeps callers' loops moving and lets decoding resume at the very next byte.
  if (n <= 0) return {-1, 1};
  return {cp, static_cast<size_t>(n)};
}

bool ValidUTF8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    const Rune r = decode(s, pos);
    if (r.cp < 0) return false;
    pos += r.len;
  }
  return true;
}

namespace {

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool printable(int32_t cp) {
  // Other spaces, such as the no-break space, fall to the default and get escaped.
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

// Writes the escape for a code point that may not stand as itself; cp must not be negative.
void escape(std::string& out, int32_t cp) {
  switch (cp) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (cp < 0x80) {
    out += fmt::format("\\x{:02x}", cp);
  } else if (cp < 0x10000) {
    out += fmt::format("\\u{:04x}", cp);
  } else {
    out += fmt::format("\\U{:08x}", cp);
  }
}

}  // namespace

bool IsSpace(int32_t cp) {
  // These are control characters by category, so the lookup below would miss them.
  if ((cp >= '\t' && cp <= '\r') || cp == 0x85) return true;
  if (cp < 0) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < text.size();) {
    const Rune r = decode(text, i);
    if (IsSpace(r.cp)) {
      // A moved-from string has no specified content, so the clear that follows is what empties
      // it. The check for an empty word makes runs of spaces yield no empty entries.
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      // Bad bytes are not spaces, so they stay in the word unchanged.
      word.append(text.substr(i, r.len));
    }
    i += r.len;
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

bool IsLetter(int32_t cp) {
  if (cp < 0) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

std::string TrimSpace(std::string_view s) {
  // The size stands for "nothing found yet", as no character starts there. For " a b " first ends
  // as 1 and end as 4; for all blanks first stays above end and the result is empty.
  size_t first = s.size();
  size_t end = 0;
  for (size_t pos = 0; pos < s.size();) {
    const Rune r = decode(s, pos);
    if (!IsSpace(r.cp)) {
      if (first == s.size()) first = pos;
      end = pos + r.len;
    }
    pos += r.len;
  }
  if (first >= end) return "";
  return std::string(s.substr(first, end - first));
}

// Only the first code point changes; the rest is copied byte for byte.
std::string capital(std::string_view s) {
  if (s.empty()) return "";
  const Rune r = decode(s, 0);
  // utf8proc gives ß the capital ẞ, which Unicode's simple mapping does not.
  if (r.cp < 0 || r.cp == 0xDF) return std::string(s);
  // Four bytes hold any code point in UTF-8.
  utf8proc_uint8_t up[4];
  const auto n = utf8proc_encode_char(utf8proc_toupper(r.cp), up);
  return std::string(reinterpret_cast<const char*>(up), static_cast<size_t>(n)) +
         std::string(s.substr(r.len));
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t pos = 0; pos < s.size();) {
    const Rune r = decode(s, pos);
    if (r.cp < 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[pos]));
    } else if (r.cp != '"' && r.cp != '\\' && printable(r.cp)) {
      out.append(s, pos, r.len);
    } else {
      escape(out, r.cp);
    }
    pos += r.len;
  }
  out += '"';
  return out;
}

std::string Short(std::string_view s) {
  constexpr size_t limit = 40;
  size_t count = 0;
  size_t cut = 0;  // byte length of the first limit - 1 code points
  for (size_t pos = 0; pos < s.size(); pos += decode(s, pos).len) {
    // At the 40th code point pos equals the length of the first 39. A 41st triggers the cut, so
    // the result is 39 plus the ellipsis, 40 in all; a text of exactly 40 is returned whole.
    if (++count == limit) cut = pos;
    if (count > limit) return std::string(s.substr(0, cut)) + "…";
  }
  return std::string(s);
}

// Takes "#" and six hex digits in either case; the short "#abc" fails on length.
bool hexColor(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (char c : s.substr(1)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  size_t pos = 0;
  // Pure ASCII text is lowered in place and never reaches the decoder.
  for (; pos < out.size(); ++pos) {
    const unsigned char c = static_cast<unsigned char>(out[pos]);
    if (c >= 0x80) break;
    if (c >= 'A' && c <= 'Z') out[pos] = static_cast<char>(c + ('a' - 'A'));
  }
  if (pos == out.size()) return out;

  // Past the first non-ASCII byte, case mapping can change byte lengths.
  out.resize(pos);
  // Reads from s, because out now holds just the lowered prefix. The Kelvin sign, three bytes
  // long, becomes the one-byte "k", so positions in the two strings can drift apart.
  while (pos < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++pos;
      continue;
    }
    const Rune r = decode(s, pos);
    if (r.cp < 0) {
      // A bad byte is kept as it is.
      out += s[pos];
    } else {
      utf8proc_uint8_t buf[4];
      const auto n = utf8proc_encode_char(utf8proc_tolower(r.cp), buf);
      out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    pos += r.len;
  }
  return out;
}

}  // namespace tulvo::textfmt
