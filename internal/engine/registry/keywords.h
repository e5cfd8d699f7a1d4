// The registry's two word tables: the everyday words that find an op, and
// the field words a caller may use in place of a param's name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tulvo::registry {

// Keyed by a name; looked up with a string_view too.
using WordTable = std::map<std::string, std::vector<std::string>, std::less<>>;

// Op name to the everyday words and phrases that name it, in order. Built on
// first use and never changed.
const WordTable& everydayWords();

// A field word (lower case) to the param names it may mean, best first.
// Built on first use and never changed.
const WordTable& synonyms();

}  // namespace tulvo::registry
