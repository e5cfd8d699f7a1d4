// Comparing file stamps ("<size>-<mtime>") of a source and a file.
#pragma once

#include <string_view>

namespace tulvo::ops {

// Whether the sizes, the parts before the first "-", agree; two empty
// stamps agree.
bool SameSize(std::string_view a, std::string_view b);

}  // namespace tulvo::ops
