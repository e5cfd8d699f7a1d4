/*
 * Lists the fonts a title can use: the built-in ones whole, and the found ones grouped into
 * families, filtered by the query, sorted and cut into pages. AgentFonts supplies the process's
 * font scan, while agentFonts does the work on whatever list it is given.
 */
#include "internal/server/agent/tools/agent_fonts.h"

#include <algorithm>
#include <map>
#include <string>

#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// A machine with thousands of fonts answers in pages of families.
constexpr int64_t kFamiliesPage = 40;

struct family {
  std::string name;
  std::map<std::string, std::string> styles;  // style to the id of its font
  bool in_project = false;
};

}  // namespace

server::OpOut agentFonts(std::string_view q, int64_t page,
                         const std::vector<text::FoundFont>& found) {
  json builtin = json::array();
  for (const auto& [id, note] : engine::Fonts()) builtin.push_back({{"id", id}, {"note", note}});

  // An empty query after trimming keeps every font; otherwise a match in either the family name or
  // the font's id is enough.
  const std::string want = textfmt::Lower(textfmt::TrimSpace(q));
  std::vector<family> families;
  std::map<std::string, size_t> place;
  for (const text::FoundFont& f : found) {
    const std::string name = f.family.empty() ? f.name : f.family;
    if (!want.empty() && textfmt::Lower(name).find(want) == std::string::npos &&
        textfmt::Lower(f.id).find(want) == std::string::npos)
      continue;
    // The map holds positions, not pointers, because families may move its elements as it grows.
    // The positions hold only until the sort below.
    auto [it, fresh] = place.emplace(name, families.size());
    if (fresh) families.push_back({.name = name});
    family& fam = families[it->second];
    // Two fonts of one family and style share a key, so the later one's id replaces the earlier.
    fam.styles[f.style.empty() ? "Regular" : f.style] = f.id;
    fam.in_project = fam.in_project || f.in_project;
  }
  std::stable_sort(families.begin(), families.end(), [](const family& a, const family& b) {
    if (a.in_project != b.in_project) return a.in_project;
    return textfmt::Lower(a.name) < textfmt::Lower(b.name);
  });

  json shown = json::array();
  const int64_t count = int64_t(families.size());
  // A page below 1 counts as 1 and one past the end gives an empty list: for 95 families, page 4
  // starts at min(120, 95) = 95.
  const int64_t from = std::min((std::max<int64_t>(page, 1) - 1) * kFamiliesPage, count);
  for (int64_t i = from; i < std::min(from + kFamiliesPage, count); ++i) {
    json fam = {{"family", families[i].name}, {"styles", families[i].styles}};
    if (families[i].in_project) fam["in_project"] = true;
    shown.push_back(std::move(fam));
  }
  server::OpOut out;
  // The page count rounds up, (95 + 39) / 40 = 3, and is 1 when no family matches.
  out.Result = {{"builtin", std::move(builtin)},
                {"found", std::move(shown)},
                {"families", count},
                {"page", page},
                {"pages", std::max<int64_t>(1, (count + kFamiliesPage - 1) / kFamiliesPage)}};
  out.Note =
      "builtin faces are used by id; found are the project's and this machine's, by the style's "
      "id (q=name narrows them, page=N for more); import kind=font brings a file into the "
      "project";
  return out;
}

server::OpOut AgentFonts(std::string_view q, int64_t page) {
  return agentFonts(q, page, text::ListFonts(false));
}

}  // namespace tulvo::tools
