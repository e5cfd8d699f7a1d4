/*
 * Finds the project that a start's arguments name, and rewrites text for display and for desktop
 * entries. first_project() gives links to link_path(), which cuts out the query value, decodes it
 * with queryBytes() and repairs the result with lossy_utf8(). one_line() begins with the same
 * repair because its decoder relies on valid input. No state is kept, and files are asked about
 * only through the exists callback.
 */
#include "shell/app/project_args.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace tulvo::shell {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a link's query value stands for: %XX and "+" as a space.
std::string queryBytes(std::string_view value) {
  // The result may be any bytes, even invalid UTF-8. A "%" without two hex digits after it is
  // kept: "%zz%41" gives "%zzA".
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '%' && i + 2 < value.size()) {
      int hi = hexDigit(value[i + 1]), lo = hexDigit(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += c == '+' ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The sequence's length and the range its second byte must lie in.
    size_t length = 0;
    // The narrower ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and
    // codes beyond U+10FFFF (after F4).
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // Counts the lead byte, so i moves on by at least one even when length is 0. For E2 82 "x" it
    // stops at 2: one replacement, and "x" is read next.
    size_t taken = 1;
    while (length && taken < length && i + taken < bytes.size()) {
      auto next = static_cast<uint8_t>(bytes[i + taken]);
      bool fits = taken == 1 ? next >= lo && next <= hi : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
      ++taken;
    }
    if (length && taken == length)
      out.append(bytes.substr(i, taken));
    else
      out += kReplacement;
    i += taken;
  }
  return out;
}

std::string one_line(std::string_view text) {
  const std::string valid = lossy_utf8(text);
  std::string out;
  for (size_t i = 0; i < valid.size();) {
    const auto b = static_cast<uint8_t>(valid[i]);
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload, 0x0F for three bytes. E2 80 AE gives 2, then 0x80,
    // then 0x202E.
    uint32_t code = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
      code = code << 6 | (static_cast<uint8_t>(valid[i + k]) & 0x3F);
    const bool turns = code == 0x061C || code == 0x200E || code == 0x200F ||
                       (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    if (code == '\\') {
      out += "\\\\";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code < 0x20 || code == 0x7F) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(code));
      out += escape;
    } else if ((code >= 0x80 && code < 0xA0) || code == 0x2028 || code == 0x2029 || turns) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(code));
      out += escape;
    } else {
      out.append(valid, i, length);
    }
    i += length;
  }
  return out;
}

std::string desktop_exec(const std::string& program) {
  // An empty program is not bare and comes out as a pair of quotes.
  bool bare = !program.empty();
  for (unsigned char c : program)
    bare = bare &&
           (std::isalnum(c) || std::string_view("/_.+-,").find(char(c)) != std::string_view::npos);
  if (bare) return program;
  std::string out = "\"";
  for (char c : program) {
    // Escaped for the quotes, then that backslash again for the entry's
    // string, which is read first.
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    // Three here and the character itself below make four: reading the entry's string halves them
    // to two, and the quoting rule to one.
    if (c == '\\') out += "\\\\\\";
    out += c == '%' ? "%%" : std::string(1, c);
  }
  return out + "\"";
}

std::optional<std::string> link_path(std::string_view link) {
  if (!link.starts_with(kLinkScheme)) return std::nullopt;
  auto rest = link.substr(kLinkScheme.size());
  auto mark = rest.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  auto query = rest.substr(mark + 1);
  // Takes the first part that begins with "path=", even with an empty value; a later one is
  // ignored.
  for (size_t start = 0;;) {
    auto end = query.find('&', start);
    auto part = query.substr(start, end == std::string_view::npos ? query.size() - start : end - start);
    if (part.size() >= 5 && part.starts_with("path="))
      return lossy_utf8(queryBytes(part.substr(5)));
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::optional<NamedProject> first_project(const std::vector<std::string>& args,
                                          const std::function<bool(const std::string&)>& exists) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A link never falls through to the file and folder tests; one without a path is passed over
    // and the search goes on.
    if (arg.size() > 13 && arg.starts_with(kLinkScheme)) {
      if (auto path = link_path(arg)) return NamedProject{*path, true};
      continue;
    }
    // A name ending in ".tulvo" is taken without asking exists, so the file may be missing. The
    // ending is case-sensitive.
    if (arg.size() > 5 && arg.ends_with(".tulvo")) return NamedProject{arg, false};
    if (exists(arg + "/project.tulvo")) return NamedProject{arg, false};
  }
  return std::nullopt;
}

}  // namespace tulvo::shell
