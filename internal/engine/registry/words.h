// How searched and loosely compared text is cut into words: folded the
// same way on both sides, split into words and stemmed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::registry {

// Lower case (Unicode simple case mapping), then British spellings turned
// American ("colour" to "color", "ise" to "ize"), inside words too. Bytes
// that are not valid UTF-8 pass through unchanged.
std::string fold(std::string_view text);

// A crude suffix stripper on bytes: plural "es"/"s", then "ing", "ed" or
// "e", then a doubled last letter; never leaves fewer than 3 bytes by a cut.
std::string stem(std::string_view word);

// The folded text's maximal runs of Unicode letters and decimal digits.
std::vector<std::string> wordsOf(std::string_view text);

// stem of each word of wordsOf, in order.
std::vector<std::string> stemsOf(std::string_view text);

}  // namespace tulvo::registry
