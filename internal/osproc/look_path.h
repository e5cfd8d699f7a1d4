// Finding a program by name the way a shell does: each folder of PATH in
// turn, the first executable file wins.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::osproc {

// The program's absolute path, or empty text. A name with a slash is not
// searched for.
std::string LookPath(std::string_view name);

}  // namespace tulvo::osproc
