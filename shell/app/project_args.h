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

// The text as valid UTF-8 on one line that reads as it is: a backslash,
// control characters, line and paragraph breaks and the marks that turn
// the direction of writing are written as escapes (\\, \n, \t, \x1b,
// \u202e).
std::string one_line(std::string_view text);

// The program as the Exec line of a desktop entry names it: bare when it
// needs no quoting, since a desktop with only a window manager opens links
// through xdg-open, which takes a quoted program's quotes as part of its
// name; else quoted and escaped as the entry format asks.
std::string desktop_exec(const std::string& program);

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
