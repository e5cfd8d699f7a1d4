// The characters that file names and identifiers made from a user's text
// must not carry.
#pragma once

#include <re2/re2.h>

namespace tulvo::core {

// A run of characters other than ASCII letters, digits, space, dot,
// underscore and hyphen.
const re2::RE2& UnsafeName();

}  // namespace tulvo::core
