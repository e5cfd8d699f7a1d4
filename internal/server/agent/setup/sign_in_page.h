// The sign-in page addresses a program prints among its other output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::setup {

// Every https address in the line, in order: each runs to the first white
// space, quote or angle bracket.
std::vector<std::string> SignInPages(std::string_view line);

}  // namespace tulvo::setup
