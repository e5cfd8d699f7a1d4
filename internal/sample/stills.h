// The sample project's photographs, carried inside the program (made by
// stills/make_stills.sh, built in by cmake/embed.cmake).
#pragma once

#include <span>
#include <string_view>

namespace tulvo::sample {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// The photographs by file name.
std::span<const EmbeddedFile> Stills();

}  // namespace tulvo::sample
