// The editor's vocabulary, every word an artist or an agent may need to
// name something, and its look-up by the words of a query.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::tools {

struct LookupEntry {
  std::string kind;  // what sort of word: "tool", "command", "look", ...
  std::string name;
  std::string doc;
  std::vector<std::string> ops;  // for an engine command, the ops that make it
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("kind", &LookupEntry::kind), field("name", &LookupEntry::name),
                      omitEmpty("doc", &LookupEntry::doc), omitEmpty("ops", &LookupEntry::ops)};
  }
};

// Built afresh on each call: the tools, the engine's commands, the
// catalogue's lists, the eases, the keyframed values and the checks.
std::vector<LookupEntry> vocabulary();

// The entries holding every word of the query, best first (a word in the
// kind or name counts 3, one only in the doc 1; ties keep list order), at
// most limit of them. An empty query keeps every entry; a limit of 0 or
// less answers none.
std::vector<LookupEntry> lookup(const std::vector<LookupEntry>& entries, std::string_view query,
                                int64_t limit);

// lookup over the whole vocabulary.
std::vector<LookupEntry> Lookup(std::string_view query, int64_t limit);

// lookup over the vocabulary without the engine's commands, for the inspect
// tool's op search.
std::vector<LookupEntry> lookupForEdit(std::string_view query, int64_t limit);

}  // namespace tulvo::tools
