// The SHA-1 of a text in lower-case hexadecimal, the name of cached files
// whose content that text decides.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::textfmt {

// 40 lower-case hexadecimal digits.
std::string Sha1Hex(std::string_view text);

}  // namespace tulvo::textfmt
