// UTF-8 checks of the loop: its input lines must be valid, blank lines get
// no reply, and texts from the host layer are mended before they are sent.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::ofx {

bool validUtf8(std::string_view s);
// Whether the text holds only Unicode white space (or nothing).
bool onlyWhiteSpace(std::string_view s);
// The text with each invalid sequence replaced by U+FFFD.
std::string mendedUtf8(std::string_view s);

}  // namespace tulvo::ofx
