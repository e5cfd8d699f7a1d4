#include "internal/server/agent/tools/words.h"

#include <algorithm>

#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < text.size();) {
    const textfmt::Rune r = textfmt::decode(text, i);
    if (textfmt::IsSpace(r.cp)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(i, r.len));
    }
    i += r.len;
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

bool HoldsAll(std::string_view text, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != text.npos; });
}

}  // namespace tulvo::tools
