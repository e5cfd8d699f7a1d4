// Finding a helper program's file: named by a variable, beside the
// backend's own executable, or on the PATH.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::plughost {

// The program file to start for the helper name, or empty text when none is
// found. The variable env, when set and not empty, decides alone: its value
// must be an absolute path (a relative one would depend on the backend's
// working folder), and whether it names a program is left to the start.
// Else the file name beside the backend's executable when it is there and
// no folder, then in each of dirs in order; else the first executable file
// of that name in a folder of PATH, whose empty and relative entries are
// skipped.
errs::Result<std::string> FindProgram(std::string_view name, std::string_view env,
                                      const std::vector<std::string>& dirs = {});

// The PATH part alone, over the given folder list.
std::string lookAbsolutePath(std::string_view name, std::string_view path);

}  // namespace tulvo::plughost
