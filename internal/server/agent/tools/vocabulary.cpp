/*
 * Gathers the editor's words from the tool table, the engine and the render catalogue into one
 * flat list, then ranks that list against a query. The public look-ups build the list anew, with
 * or without the engine's commands, and hand it to the same scoring function. List order matters,
 * because it decides between equal scores.
 */
#include "internal/server/agent/tools/vocabulary.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "internal/engine/edit/commands.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/lower.h"
#include "internal/render/catalog.h"
#include "internal/server/agent/tools/tool_table.h"

namespace tulvo::tools {
namespace {

// The checks that listen to the mix rather than read the timeline.
constexpr std::string_view soundChecks[] = {"dead-air", "silent", "imbalance"};

// Works byte by byte; the cast to unsigned char is needed because std::tolower is undefined for
// negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> wordsOf(std::string_view query) {
  std::vector<std::string> words;
  std::string low = lower(query);
  std::size_t i = 0;
  while (i < low.size()) {
    while (i < low.size() && std::isspace(static_cast<unsigned char>(low[i]))) ++i;
    std::size_t start = i;
    while (i < low.size() && !std::isspace(static_cast<unsigned char>(low[i]))) ++i;
    // Trailing space leaves i equal to start, and no word is added. An empty word would be found
    // in every head and add 3 to every score.
    if (i > start) words.push_back(low.substr(start, i - start));
  }
  return words;
}

void addNamed(std::vector<LookupEntry>& out, std::string kind,
              const std::vector<render::Named>& list) {
  for (const auto& n : list) out.push_back({kind, n.id, n.doc, {}});
}

// A template because the word lists come in different container types; the one doc given is shared
// by the whole list.
template <class List>
void addWords(std::vector<LookupEntry>& out, const std::string& kind, const List& list,
              std::string_view doc = {}) {
  for (std::string_view w : list) out.push_back({kind, std::string(w), std::string(doc), {}});
}

std::vector<LookupEntry> vocabularyOf(bool withCommands) {
  std::vector<LookupEntry> out;
  for (const Tool& t : Tools()) out.push_back({"tool", t.Name, t.Title, {}});
  if (withCommands)
    for (const auto& cmd : engine::Ops())
      out.push_back({"command", cmd.Name, cmd.Doc, registry::OpsOfCommand(cmd.Name, {})});
  render::Catalogue c = render::Catalog();
  addNamed(out, "fx", c.fx);
  addNamed(out, "look", c.looks);
  addNamed(out, "font", c.fonts);
  addNamed(out, "motion", c.motions);
  addNamed(out, "transition", c.transitions);
  addWords(out, "title in", c.ins);
  addWords(out, "title out", c.outs);
  addWords(out, "title emphasis", c.emphases);
  addWords(out, "ease", engine::Eases);
  addWords(out, "keyframed value", engine::Animatable, "or an effect's amount by its kind");
  addWords(out, "check", engine::FastChecks);
  addWords(out, "check", soundChecks, "listens to the mix: check.run sound=true");
  return out;
}

}  // namespace

std::vector<LookupEntry> vocabulary() { return vocabularyOf(true); }

std::vector<LookupEntry> lookup(const std::vector<LookupEntry>& entries, std::string_view query,
                                int64_t limit) {
  // Returning here also means the limit is positive in the comparison below.
  if (limit <= 0) return {};
  const std::vector<std::string> words = wordsOf(query);
  // Points into entries, which outlives the hits, so only the entries finally chosen are copied.
  struct hit {
    const LookupEntry* entry;
    int score;
  };
  std::vector<hit> hits;
  for (const auto& e : entries) {
    const std::string head = lower(e.kind) + " " + lower(e.name);
    const std::string whole = head + " " + lower(e.doc);
    int score = 0;
    bool out = false;
    // One missing word drops the entry. The second search covers the head too, but is reached only
    // when the head lacks the word, so it scores doc matches. With no words the score stays 0 and
    // the entry is kept.
    for (const auto& w : words) {
      if (head.find(w) != std::string::npos)
        score += 3;
      else if (whole.find(w) != std::string::npos)
        score += 1;
      else {
        out = true;
        break;
      }
    }
    if (!out) hits.push_back({&e, score});
  }
  // The sort must be stable, or entries with equal scores would lose their list order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const hit& a, const hit& b) { return a.score > b.score; });
  std::vector<LookupEntry> best;
  for (const auto& h : hits) {
    if (std::cmp_greater_equal(best.size(), limit)) break;
    best.push_back(*h.entry);
  }
  return best;
}

std::vector<LookupEntry> Lookup(std::string_view query, int64_t limit) {
  // The temporary list lives until lookup returns, and the result holds copies, so nothing points
  // into it afterwards.
  return lookup(vocabulary(), query, limit);
}

std::vector<LookupEntry> lookupForEdit(std::string_view query, int64_t limit) {
  return lookup(vocabularyOf(false), query, limit);
}

}  // namespace tulvo::tools
