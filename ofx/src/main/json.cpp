/*
 * Parses JSON text by recursive descent and writes it back in compact form. Reader moves one
 * cursor through the text: value picks a routine by the next character, and array and object call
 * value again one level deeper. The first failure sets the error with its column and travels up as
 * false. A number stays text in between: number checks and stores its spelling, and write sends
 * that through numberText, which keeps 64-bit integers digit for digit and takes the rest through
 * a double. elementText starts from a double and shares none of that formatting.
 */
#include "ofx/src/main/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tulvo::ofx {
namespace {

constexpr int maxDepth = 128;

class Reader {
 public:
  // Holds a view, so the text must outlive the reader. Since error and the cursor keep their
  // state, a Reader serves one document.
  explicit Reader(std::string_view text) : s_(text) {}

  bool document(Json& out) {
    blank();
    if (!value(out, 1)) return false;
    blank();
    if (at_ < s_.size()) return fail("trailing characters");
    return true;
  }

  std::string error;

 private:
  // The column counts bytes from 1 at an unread character, but at the end of the text it is the
  // length. "[1," stops with at_ = 3 and gives column 3; a stray byte at index 15 gives column 16.
  // Line feeds are skipped as blanks without being counted, so the line stays 1.
  bool fail(const std::string& what) {
    error = what + " at line 1 column " + std::to_string(at_ + (at_ < s_.size() ? 1 : 0));
    return false;
  }

  void blank() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
      ++at_;
  }

  bool word(std::string_view w) {
    // The cursor stays on the first letter when the word doesn't match, so the error points at its
    // start.
    if (s_.substr(at_, w.size()) != w) return fail("expected value");
    at_ += w.size();
    return true;
  }

  // Expects blanks to be skipped already. The kind is set before the content is parsed, so out may
  // be half filled after a failure.
  bool value(Json& out, int depth) {
    if (at_ >= s_.size()) return fail("EOF while parsing a value");
    char c = s_[at_];
    switch (c) {
      case 'n': out.kind = Json::Null; return word("null");
      case 't': out.kind = Json::Bool; out.boolean = true; return word("true");
      case 'f': out.kind = Json::Bool; out.boolean = false; return word("false");
      case '"': out.kind = Json::String; return string(out.text);
      case '[': return array(out, depth);
      case '{': return object(out, depth);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    return fail("expected value");
  }

  bool digits() {
    size_t from = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    return at_ > from;
  }

  // Follows JSON's number grammar, which is narrower than strtod's: a digit must follow the point
  // and the exponent. After a leading 0 no further digit is taken, so of "01" the 1 is left over
  // and the caller refuses it.
  bool number(Json& out) {
    size_t from = at_;
    if (s_[at_] == '-') ++at_;
    if (at_ < s_.size() && s_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("invalid number");
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return fail("invalid number");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return fail("invalid number");
    }
    out.kind = Json::Number;
    out.text = std::string(s_.substr(from, at_ - from));
    // An integer too long for 64 bits gets this check too. 1e999 becomes infinite and is refused,
    // with the cursor put back so that the column is the number's first character. A value too
    // small for a double isn't refused here.
    if (!isIntegerForm(out.text) && std::isinf(numberValue(out.text))) {
      at_ = from;
      return fail("number out of range");
    }
    return true;
  }

  bool hex4(unsigned& code) {
    if (at_ + 4 > s_.size()) {
      at_ = s_.size();
      return fail("EOF while parsing a string");
    }
    code = 0;
    for (int i = 0; i < 4; ++i) {
      char h = s_[at_++];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= unsigned(h - '0');
      else if (h >= 'a' && h <= 'f') code |= unsigned(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= unsigned(h - 'A' + 10);
      else return fail("invalid escape");
    }
    return true;
  }

  // Lays out one code point as one to four bytes. 0x20AC takes the three-byte branch: 0xE0 | 2,
  // 0x80 | 0x02, 0x80 | 0x2C, giving E2 82 AC. The caller has already joined or refused
  // surrogates.
  static void utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }

  // Starts on the opening quote and ends just past the closing one. Bytes from 0x80 up are copied
  // without a UTF-8 check.
  bool string(std::string& out) {
    ++at_;
    out.clear();
    for (;;) {
      if (at_ >= s_.size()) return fail("EOF while parsing a string");
      // Unsigned, or bytes from 0x80 up could turn negative where char is signed and be refused as
      // control characters.
      unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += char(c);
        ++at_;
        continue;
      }
      if (++at_ >= s_.size()) return fail("EOF while parsing a string");
      char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (s_.substr(at_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            at_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          utf8(out, code);
          break;
        }
        default:
          // Steps back so that the column names the unknown letter after the backslash.
          --at_;
          return fail("invalid escape");
      }
    }
  }

  bool array(Json& out, int depth) {
    // The outermost value has depth 1, so 127 containers may nest and the 128th is refused, which
    // bounds the recursion.
    if (depth >= maxDepth) return fail("recursion limit exceeded");
    out.kind = Json::Array;
    ++at_;
    blank();
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      out.items.emplace_back();
      // After a comma a value is required: in "[1,]" value meets the bracket and fails.
      if (!value(out.items.back(), depth + 1)) return false;
      blank();
      if (at_ >= s_.size()) return fail("EOF while parsing a list");
      if (s_[at_] == ']') {
        ++at_;
        return true;
      }
      if (s_[at_] != ',') return fail("expected `,` or `]`");
      ++at_;
      blank();
    }
  }

  bool object(Json& out, int depth) {
    if (depth >= maxDepth) return fail("recursion limit exceeded");
    out.kind = Json::Object;
    ++at_;
    blank();
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      if (at_ >= s_.size()) return fail("EOF while parsing an object");
      if (s_[at_] != '"') return fail("key must be a string");
      // Each member is appended, a repeated key too, so callers can still see duplicates.
      out.members.emplace_back();
      if (!string(out.members.back().first)) return false;
      blank();
      if (at_ >= s_.size()) return fail("EOF while parsing an object");
      if (s_[at_] != ':') return fail("expected `:`");
      ++at_;
      blank();
      if (!value(out.members.back().second, depth + 1)) return false;
      blank();
      if (at_ >= s_.size()) return fail("EOF while parsing an object");
      if (s_[at_] == '}') {
        ++at_;
        return true;
      }
      if (s_[at_] != ',') return fail("expected `,` or `}`");
      ++at_;
      blank();
    }
  }

  std::string_view s_;
  size_t at_ = 0;
};

void write(const Json& v, std::string& out) {
  switch (v.kind) {
    case Json::Null: out += "null"; return;
    case Json::Bool: out += v.boolean ? "true" : "false"; return;
    case Json::Number: out += numberText(v.text); return;
    case Json::String: out += jsonQuoted(v.text); return;
    case Json::Array:
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        write(v.items[i], out);
      }
      out += ']';
      return;
    case Json::Object: {
      // A key given twice keeps its later value.
      std::map<std::string_view, const Json*> sorted;
      for (const auto& [key, value] : v.members) sorted[key] = &value;
      out += '{';
      bool first = true;
      for (const auto& [key, value] : sorted) {
        if (!first) out += ',';
        first = false;
        out += jsonQuoted(key);
        out += ':';
        write(*value, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

bool readJson(std::string_view text, Json& out, std::string& error) {
  Reader reader(text);
  // Containers append to what they find, so leftovers of an earlier parse must go. The text must
  // therefore not be a view into out.
  out = Json();
  if (reader.document(out)) return true;
  error = reader.error;
  return false;
}

std::string writeJson(const Json& value) {
  std::string out;
  write(value, out);
  return out;
}

std::string jsonQuoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes of multi-byte characters reach the last branch as they are instead of
  // counting as below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", c);
          out += code;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// Needs a non-empty spelling, since s[0] is read. Negatives must fit int64_t and the rest
// uint64_t. "-0" is left out because an integer would lose its sign.
bool isIntegerForm(std::string_view s) {
  if (s.find_first_of(".eE") != std::string_view::npos || s == "-0") return false;
  if (s[0] == '-') {
    int64_t v;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
  }
  uint64_t v;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// Copied because strtod needs a terminating NUL, which a view doesn't promise.
double numberValue(std::string_view s) { return std::strtod(std::string(s).c_str(), nullptr); }

// Expects a finite value, which Reader ensures by refusing overflow.
std::string numberText(std::string_view spelling) {
  if (isIntegerForm(spelling)) return std::string(spelling);
  double x = numberValue(spelling);
  std::string out = std::signbit(x) ? "-" : "";
  x = std::fabs(x);
  if (x == 0) return out + "0.0";
  char buf[64];
  // Without a precision to_chars gives the fewest digits that read back the same; the code below
  // only moves the point.
  auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
  std::string_view sci(buf, size_t(end - buf));
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int n = int(digits.size());
  // With digits "15" and exp 3, 1500 becomes "15" + "00" + ".0". With "12325" and exp 2 the point
  // falls inside, giving 123.25. With "1" and exp -5 four zeros go in front, giving 0.00001.
  // Outside this range an exponent is written, as in 1.5e-6.
  if (exp >= -5 && exp <= 15) {
    if (exp >= n - 1) return out + digits + std::string(size_t(exp - n + 1), '0') + ".0";
    if (exp >= 0) return out + digits.substr(0, size_t(exp + 1)) + "." + digits.substr(size_t(exp + 1));
    return out + "0." + std::string(size_t(-exp - 1), '0') + digits;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  return out + "e" + (exp < 0 ? "-" : "+") + std::to_string(std::abs(exp));
}

std::string elementText(double value) {
  // Fixed notation can be long: the largest double has 309 digits, and the smallest ones need some
  // 330 characters.
  char buf[400];
  auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
  return std::string(buf, size_t(end - buf));
}

}  // namespace tulvo::ofx
