/*
 * Tests a text for each word by plain, case-sensitive substring search; an empty word list matches
 * any text.
 */
#include "internal/server/agent/tools/words.h"

#include <algorithm>

namespace tulvo::tools {

bool HoldsAll(std::string_view text, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != text.npos; });
}

}  // namespace tulvo::tools
