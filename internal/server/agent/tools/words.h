// The agent's searches: a text matched against the words of a query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::tools {

// Whether the text holds every word as a substring; the caller lower-cases.
bool HoldsAll(std::string_view text, const std::vector<std::string>& words);

}  // namespace tulvo::tools
