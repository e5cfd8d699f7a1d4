/*
 * Lays out compact JSON over several lines in one pass, without parsing it. Whitespace already in
 * the input is copied through, so the text should come in compact. The depth belongs to the caller
 * and carries over from one call to the next.
 */
#include "internal/jsonform/writer.h"

namespace tulvo::jsonform {

// With indent 2, {"a":[1,{}]} becomes the lines {, then "a": [ after 2 spaces, 1, and {} after 4,
// ] after 2, and }.
void layOut(std::string_view in, std::string& out, std::size_t& depth, std::size_t indent) {
  auto newline = [&] {
    out += '\n';
    out.append(depth * indent, ' ');
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    switch (c) {
      case '"': {
        // Strings are copied whole, so commas and brackets inside them break no lines. A backslash
        // skips two bytes, so \" does not end the string.
        std::size_t j = i + 1;
        while (j < in.size() && in[j] != '"') j += in[j] == '\\' ? 2 : 1;
        if (j > in.size()) j = in.size() - 1;  // a string cut short after a backslash
        out.append(in.substr(i, j - i + 1));
        i = j;
        break;
      }
      case ',':
        out += ',';
        newline();
        break;
      case ':':
        out += ": ";
        break;
      case '{':
      case '[':
        out += c;
        // An empty pair stays on one line and leaves the depth alone.
        if (i + 1 < in.size() && (in[i + 1] == '}' || in[i + 1] == ']')) {
          out += in[++i];
        } else {
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        // The depth is unsigned: below 0 it would wrap and ask for a huge indent.
        if (depth > 0) --depth;
        newline();
        out += c;
        break;
      default:
        out += c;
    }
  }
}

void layOut(std::string_view in, std::string& out) {
  out.reserve(out.size() + in.size() + in.size() / 2);
  std::size_t depth = 0;
  layOut(in, out, depth);
}

std::string layOut(std::string_view compact) {
  std::string out;
  layOut(compact, out);
  return out;
}

std::string layOut(std::string_view compact, std::size_t indent) {
  std::string out;
  out.reserve(compact.size() * 2);
  std::size_t depth = 0;
  layOut(compact, out, depth, indent);
  return out;
}

}  // namespace tulvo::jsonform
