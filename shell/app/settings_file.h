// The shell's small settings files, each written whole.
#pragma once

#include <string>

namespace tulvo::shell {

// Writes the text to path + ".tmp", then renames it over path, so a reader
// never sees half a file; false when either step failed.
bool replace_file(const std::string& path, const std::string& text);

}  // namespace tulvo::shell
