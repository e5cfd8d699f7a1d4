/*
 * Percent-encodes text byte by byte for links; one loop serves both public functions, and a flag
 * picks the query or the path rules.
 */
#include "internal/server/agent/tools/url_escapes.h"

#include <fmt/format.h>

namespace tulvo::tools {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string escaped(std::string_view text, bool query) {
  std::string out;
  // Bytes are read as unsigned, so UTF-8 formats as two hex digits each: "é" gives %C3%A9.
  for (unsigned char c : text) {
    if (unreserved(c) ||
        (!query && std::string_view("$&+,:;=@").find(char(c)) != std::string_view::npos))
      out += char(c);
    else if (c == ' ' && query)
      out += '+';
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace

std::string QueryEscaped(std::string_view text) { return escaped(text, true); }
std::string PathEscaped(std::string_view text) { return escaped(text, false); }

}  // namespace tulvo::tools
