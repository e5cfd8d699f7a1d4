/*
 * Both functions compare lower-cased copies but answer with the text in its own letter case.
 */
#include "internal/project/tags.h"

#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

std::string Tag(const std::map<std::string, std::string>& tags,
                std::initializer_list<std::string_view> keys) {
  // The keys form the outer loop, so their order decides and not the map's.
  for (std::string_view key : keys) {
    const std::string folded = textfmt::Lower(key);
    for (const auto& [name, value] : tags) {
      if (textfmt::Lower(name) != folded) continue;
      if (std::string trimmed = textfmt::TrimSpace(value); !trimmed.empty()) return trimmed;
    }
  }
  return "";
}

std::vector<std::string> Uniq(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  std::string seen;  // the kept texts, lower-cased, joined with blanks
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    const std::string folded = textfmt::Lower(text);
    // This is a plain substring search, not one by words: after "EOS R5", a text "R5" or "OS" is
    // left out.
    if (seen.find(folded) != std::string::npos) continue;
    if (!seen.empty()) seen += ' ';
    seen += folded;
    kept.push_back(text);
  }
  return kept;
}

}  // namespace tulvo::project
