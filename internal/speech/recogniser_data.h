// The recogniser script, carried inside the program (built in by
// cmake/embed.cmake).
#pragma once

#include <span>
#include <string_view>

namespace tulvo::speech {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// recogniser.py, the one file.
std::span<const EmbeddedFile> embeddedRecogniser();

}  // namespace tulvo::speech
