// File names: plain ASCII for headers and files read by programs that take
// nothing else, and names any file system takes.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::textfmt {

// The name with "·" as "-", and control characters, other non-ASCII
// characters and double quotes as "_" (one for each character; a byte
// that starts no valid sequence counts as one).
std::string AsciiName(std::string_view name);

// The text with the characters no file name may hold (/ \ : * ? " < > |)
// turned into hyphens, and blanks trimmed from both ends.
std::string CleanName(std::string_view name);

}  // namespace tulvo::textfmt
