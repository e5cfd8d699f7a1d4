// The artist's style notes as an agent's prompt opens with them.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::agent {

// The file's text trimmed of white space; empty for an empty path or a
// file that can't be read.
std::string ReadText(const std::string& path);

// The style section of a prompt from the artist's own notes and the
// project's; empty when both are empty.
std::string StyleNote(std::string_view artist, std::string_view project);

}  // namespace tulvo::agent
