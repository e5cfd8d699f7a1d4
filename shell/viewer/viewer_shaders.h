// The viewer's two shaders as SPIR-V, compiled at build time and carried
// in the program ("viewer.vert.spv", "viewer.frag.spv").
#pragma once

#include <span>
#include <string_view>

namespace tulvo::shell {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const EmbeddedFile> viewerShaders();

}  // namespace tulvo::shell
