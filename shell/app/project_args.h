// How a start's arguments name a project: a tulvoeditor link, a project
// file or a project folder, and the path each gives.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::shell {

inline constexpr std::string_view kLinkScheme = "tulvoeditor://";

// The bytes as UTF-8, each invalid sequence (its longest valid start, or
// one byte) as U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The decoded `path` value of a tulvoeditor link, none when the link has
// no query or no "path=" part.
std::optional<std::string> link_path(std::string_view link);

struct NamedProject {
  std::string path;
  bool fromLink = false;  // a link may come from any web page
};

// The first argument after the program that names a project. exists tells
// whether something is at a path (for a folder's project.tulvo).
std::optional<NamedProject> first_project(const std::vector<std::string>& args,
                                          const std::function<bool(const std::string&)>& exists);

}  // namespace tulvo::shell
