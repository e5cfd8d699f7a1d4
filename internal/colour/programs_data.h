// The colour programs file, carried inside the program (written by
// scripts/colour_programs.py, built in by cmake/embed.cmake).
#pragma once

#include <span>
#include <string_view>

namespace tulvo::colour {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// programs.json, the one file.
std::span<const EmbeddedFile> embeddedPrograms();

}  // namespace tulvo::colour
