// Texts put into the links of an agent run's steps.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::tools {

// A query value: letters, digits and -_.~ as they are, a space as "+",
// every other byte as %XX.
std::string QueryEscaped(std::string_view text);

// One path segment: as QueryEscaped, but a space is "%20" and $&+,:;=@
// stay as they are.
std::string PathEscaped(std::string_view text);

}  // namespace tulvo::tools
