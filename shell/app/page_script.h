// The script TULVO_PAGE_SCRIPT names, run in the first window once the
// backend is first ready.
#pragma once

#include <optional>
#include <string>

namespace tulvo::shell {

// The file's text when it is this user's own regular file that no one else
// may write, and UTF-8; none otherwise.
std::optional<std::string> read_page_script(const std::string& path);

}  // namespace tulvo::shell
