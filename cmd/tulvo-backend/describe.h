// The describe sub-command: what this backend knows, for the tools that
// read it, without starting anything.
#pragma once

#include <string>

namespace tulvo::backend {

// The record as JSON indented one space per level, keys sorted, with a
// final line feed.
std::string Describe();

}  // namespace tulvo::backend
