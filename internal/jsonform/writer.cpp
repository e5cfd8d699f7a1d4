/*
 * Builds JSON text by appending to one output string, with no tree in between. Each value method
 * first calls beforeValue, which settles the comma, then appends its own text; strings and numbers
 * go through free functions that need no Writer. Two pieces of state carry the punctuation:
 * first_, a stack with one flag per open list or object, and afterKey_, set between a key and its
 * value. Nesting is not checked, so the caller must pair each begin with its end and call key
 * before each value in an object.
 */
#include "internal/jsonform/writer.h"

#include <charconv>
#include <cmath>

namespace tulvo::jsonform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not start one (overlong forms, surrogates and values past U+10FFFF count
// as invalid). Sets cp to the code point.
std::size_t utf8Length(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // The bounds test comes first, so a sequence cut off by the end of s counts as invalid and is
  // not read past.
  auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    cp = (c & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    cp = (c & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, and ED A0 80 to the
    // surrogate D800.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    cp = (c & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

// Shortest round-trip text of a double or a float: plain decimals from 1e-6
// up to below 1e21, exponent form outside that range.
template <class F>
void appendShortest(std::string& out, F v) {
  // JSON has no form for NaN or the infinities.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[400];
  F a = std::fabs(v);
  bool exp = a != 0 && (a < F(1e-6) || a >= F(1e21));
  auto r = std::to_chars(buf, buf + sizeof buf, v,
                         exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  // The exponent goes without a leading zero: 1e-7, not 1e-07.
  std::size_t n = s.size();
  // to_chars writes at least two exponent digits. For 1e-07 the text up to the minus is kept and
  // the 7 added; 1e-10 has no zero there and passes unchanged, as does 1e+21.
  if (exp && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') {
    out.append(s.substr(0, n - 2));
    out += s[n - 1];
    return;
  }
  out.append(s);
}

}  // namespace

void appendNumber(std::string& out, double v) { appendShortest(out, v); }

// Kept as a float so the digits are the shortest for that type: 0.1f gives 0.1, where widening to
// double first would give 0.10000000149011612.
void appendFloat32(std::string& out, float v) { appendShortest(out, v); }

void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t start = 0;
  // Bytes from start up to i are pending: they need no escape and are copied in one append.
  // Whoever writes an escape must flush first and then move start past the escaped bytes.
  auto flush = [&](std::size_t i) { out.append(s.substr(start, i - start)); };
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      flush(i);
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      start = ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t n = utf8Length(s, i, cp);
    if (n == 0) {
      flush(i);
      out += "\\ufffd";
      // Only one byte is skipped, so a cut-off sequence such as E2 82 yields two replacements.
      start = ++i;
      continue;
    }
    // JSON allows these two raw, but JavaScript before ES2019 ends a line at them inside a string
    // literal.
    if (cp == 0x2028 || cp == 0x2029) {
      flush(i);
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
      start = i + n;
    }
    i += n;
  }
  flush(s.size());
  out += '"';
}

void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // Outside any list or object no separator is written.
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
}

void Writer::null() {
  beforeValue();
  out_ += "null";
}

void Writer::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::integer(int64_t i) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::unsignedInteger(uint64_t i) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::number(double d) {
  beforeValue();
  appendNumber(out_, d);
}

void Writer::float32(float f) {
  beforeValue();
  appendFloat32(out_, f);
}

void Writer::string(std::string_view s) {
  beforeValue();
  appendString(out_, s);
}

// The text goes in unchecked and must be one complete JSON value.
void Writer::raw(std::string_view json) {
  beforeValue();
  out_ += json;
}

void Writer::any(const nlohmann::json& j) {
  using T = nlohmann::json::value_t;
  switch (j.type()) {
    case T::boolean:
      boolean(j.get<bool>());
      return;
    case T::number_integer:
      integer(j.get<int64_t>());
      return;
    case T::number_unsigned:
      unsignedInteger(j.get<uint64_t>());
      return;
    case T::number_float:
      number(j.get<double>());
      return;
    case T::string:
      string(j.get_ref<const std::string&>());
      return;
    case T::array:
      beginArray();
      for (const auto& e : j) any(e);
      endArray();
      return;
    case T::object:
      // nlohmann keeps objects in a std::map: iteration is in byte order.
      beginObject();
      for (const auto& [k, e] : j.items()) {
        key(k);
        any(e);
      }
      endObject();
      return;
    default:  // null, and kinds JSON text cannot hold
      null();
  }
}

void Writer::beginObject() {
  beforeValue();
  out_ += '{';
  first_.push_back(true);
}

// Writes the comma itself, so afterKey_ makes beforeValue skip its own. An object must be open,
// since first_.back() needs an entry.
void Writer::key(std::string_view k) {
  if (!first_.back()) out_ += ',';
  first_.back() = false;
  appendString(out_, k);
  out_ += ':';
  afterKey_ = true;
}

// The enclosing level's flag was already cleared when this object began, so the next sibling gets
// its comma.
void Writer::endObject() {
  out_ += '}';
  first_.pop_back();
}

void Writer::beginArray() {
  beforeValue();
  out_ += '[';
  first_.push_back(true);
}

void Writer::endArray() {
  out_ += ']';
  first_.pop_back();
}

}  // namespace tulvo::jsonform
