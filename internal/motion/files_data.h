// The embedded set's files, carried inside the program (built in by
// cmake/embed.cmake): those committed beside the package and those laid out
// from the npm packages at build time, each named by its path in the set
// ("starters/callout/index.html", "lib/gsap.min.js").
#pragma once

#include <span>
#include <string_view>

namespace tulvo::motion {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const EmbeddedFile> committedFiles();
std::span<const EmbeddedFile> builtFiles();

}  // namespace tulvo::motion
