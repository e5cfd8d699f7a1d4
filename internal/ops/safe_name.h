// A timeline's name as the name of a file an op writes.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::ops {

// The text trimmed, each / \ : * ? " < > | made "_"; "timeline" when
// nothing is left.
std::string SafeName(std::string_view text);

}  // namespace tulvo::ops
