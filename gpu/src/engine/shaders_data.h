// The kernels' SPIR-V, compiled from gpu/shaders at build time and carried
// inside the program (built in by cmake/embed.cmake).
#pragma once

#include <span>
#include <string_view>

namespace tulvo::gpu {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// "<kernel>.spv" for each kernel.
std::span<const EmbeddedFile> embeddedShaders();

}  // namespace tulvo::gpu
