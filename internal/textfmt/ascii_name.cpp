/*
 * Replaces characters in file names, one by decoded character and the other by byte.
 */
#include "internal/textfmt/ascii_name.h"

#include "internal/textfmt/textfmt.h"

namespace tulvo::textfmt {

std::string AsciiName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    // A bad byte decodes to -1 with length 1, so it lands in the below-0x20 case and becomes "_".
    const Rune r = decode(name, pos);
    if (r.cp == 0xB7)
      out += '-';
    else if (r.cp < 0x20 || r.cp >= 0x7F || r.cp == '"')
      out += '_';
    else
      out += char(r.cp);
    pos += r.len;
  }
  return out;
}

std::string CleanName(std::string_view name) {
  std::string out(name);
  // Going by bytes cannot split a character, as UTF-8's multi-byte sequences contain no ASCII
  // bytes.
  for (char& c : out)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  return TrimSpace(out);
}

}  // namespace tulvo::textfmt
