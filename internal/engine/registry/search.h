// Finding ops by loosely worded queries ("make it slow motion"): every op
// is scored against the query's words and the hits come back best first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/registry/opdef.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

// Words a query leaves out, unless it has nothing else.
inline constexpr std::string_view fillerWords[] = {
    "a",  "an",   "the",  "of",   "to",  "and", "or",  "for", "my",     "me",   "i",    "it",
    "is", "this", "that", "with", "how", "do",  "can", "you", "please", "make", "want", "some",
};

// Which runs of two and of three bytes a text holds, hashed into 1024 bits
// (a long doc holds a few hundred): a word holding one the text lacks
// cannot occur in it, so the text is not scanned.
struct Grams {
  std::array<uint64_t, 16> bits{};
  static Grams of(std::string_view text);
  // The bits a word's runs set.
  static std::vector<uint16_t> marksOf(std::string_view word);
  bool mayHold(const std::vector<uint16_t>& marks) const;
};

// A folded query word with what scoring takes from it.
struct Asked {
  std::string_view word;
  std::string stemmed;
  std::vector<uint16_t> marks;
  explicit Asked(std::string_view w);
};

// What search compares a query word with, all of it folded.
struct Searched {
  std::string name;
  std::string verb;  // after the name's first "."
  std::string summary;
  std::string rest;                    // doc, then each param's doc and enum words, depth first
  std::vector<std::string> nameWords;  // stems
  std::vector<std::string> keywords;   // stems of every keyword's words
  std::vector<std::string> phrases;    // the keywords that hold a space
  std::string keywordText;
  std::vector<std::string> fields;  // param names, depth first
  // Of name, keywordText, all fields, summary and rest.
  Grams nameGrams, keywordGrams, fieldGrams, summaryGrams, restGrams;

  // How well one folded query word names the op; 0 for not at all.
  int score(std::string_view word) const { return score(Asked(word)); }
  int score(const Asked& w) const;
};

// The op's search record, built afresh.
Searched searched(const OpDef& op);

// One op found.
struct hit {
  OpRef o;
  int score = 0;
  int has = 0;  // query words that scored above 0
};

// The folded query cut at white space, trimmed of punctuation, without
// repeats and, unless nothing else is left, without filler words.
std::vector<std::string> queryWords(std::string_view query);

// The ops of the registry that match the query, best first; ties keep the
// order of All. An empty query gives All. The ops' search records are built
// once for each catalogue, not for each query.
std::vector<OpRef> SearchOps(std::string_view query);

// The same over a given list of ops in All's order.
std::vector<hit> searchIn(const std::vector<OpRef>& ops, std::string_view query);

}  // namespace tulvo::registry
