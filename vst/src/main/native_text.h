// Texts the host layer hands over, taken as owned UTF-8.
#pragma once

#include <optional>
#include <string>

namespace tulvo::vst {

// No text for null; else the text with every byte that starts no valid
// UTF-8 sequence replaced by U+FFFD. The native text is released.
std::optional<std::string> take_native_text(char* text);

}  // namespace tulvo::vst
