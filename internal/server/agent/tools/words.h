// Texts cut into words at white space, as the agent's searches read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::tools {

// The words of the text, split at any Unicode white space.
std::vector<std::string> SplitWords(std::string_view text);

// Whether the text holds every word as a substring; the caller lower-cases.
bool HoldsAll(std::string_view text, const std::vector<std::string>& words);

}  // namespace tulvo::tools
