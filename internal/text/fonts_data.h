// The embedded title faces' files, carried inside the program (built from
// the font packages by scripts/fonts.py, built in by cmake/embed.cmake).
#pragma once

#include <span>
#include <string_view>

namespace tulvo::text {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// The font files by file name, in the manifest's order.
std::span<const EmbeddedFile> embeddedFonts();

}  // namespace tulvo::text
