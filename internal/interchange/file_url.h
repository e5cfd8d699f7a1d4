// Media paths as "file" URLs and back, as the interchange files name media.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tulvo::interchange {

// How the project names a stored media path as a file: relative paths
// under its folder, full paths as they are (Server's File).
using FileOf = std::function<std::string(std::string_view stored)>;

// The path as a file URL: Windows drive and share paths with "/", a share's
// server as the host, the path percent-encoded.
std::string FileURL(std::string_view path);

// A stored media path as the file URL of its absolute path; empty for an
// empty path.
std::string absURL(const FileOf& file, std::string_view stored);

// The path a target URL names on the system ("windows" gives back
// slashes and drive letters); a target that is no file URL unchanged.
std::string FileOfOS(std::string_view target, std::string_view os);

}  // namespace tulvo::interchange
