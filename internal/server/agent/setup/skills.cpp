/*
 * Answers questions about skills from folders on disk. Each call first builds a table of skill
 * names and folders, built-in ones first and plug-ins over them. A query that equals a name
 * returns that skill's whole SKILL.md, and any other query filters the list by name and about
 * line. Nothing is kept between calls, so edits to the folders show at once.
 */
#include "internal/server/agent/setup/skills.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "internal/agent/style.h"
#include "internal/safefile/entries.h"
#include "internal/safefile/read.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::setup {

namespace fs = std::filesystem;

namespace {

// Skill name to its folder.
std::map<std::string, std::string> skillTable(const server::Server& s,
                                              const std::vector<std::string>& plugins) {
  // The map sorts names by byte, which also sets the order of the list: capitals come before small
  // letters.
  std::map<std::string, std::string> table;
  if (std::string dir = skillsDir(s); !dir.empty()) {
    std::error_code ec;
    for (const auto& entry : safefile::SortedEntries(dir, ec))
      if (std::error_code isDir; entry.is_directory(isDir))
        table[entry.path().filename().string()] = entry.path().string();
  }
  // Plug-ins must come after the built-in skills, as the assignment replaces an entry of the same
  // name. Of two plug-ins with one name, the later wins.
  for (const auto& folder : plugins) {
    fs::path p = fs::path(folder);
    // "plugins/captions/" has an empty filename; its parent path is "plugins/captions", which
    // gives the name "captions".
    if (!p.has_filename()) p = p.parent_path();  // a folder given with a final "/"
    if (!p.filename().empty()) table[p.filename().string()] = folder;
  }
  return table;
}

std::string skillFile(const std::string& folder) {
  return (fs::path(folder) / "SKILL.md").string();
}

// The first line of SKILL.md that begins "description:", without it.
std::string aboutLine(const std::string& folder) {
  // A skill without a readable SKILL.md is still listed, with an empty about.
  auto text = safefile::Read(skillFile(folder), safefile::kSettingsLimit);
  if (!text) return "";
  std::string_view rest = *text;
  constexpr std::string_view kPrefix = "description:";
  // The prefix must start the line, so an indented "description:" is passed over. A last line
  // without a line feed is tested before the loop ends.
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.starts_with(kPrefix)) return textfmt::TrimSpace(line.substr(kPrefix.size()));
    if (end == rest.npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

}  // namespace

std::string skillsDir(const server::Server& s) {
  if (!s.host || s.host->AgentScript.empty()) return "";
  return (fs::path(s.host->AgentScript).parent_path() / "plugin" / "skills").string();
}

errs::Result<server::OpOut> InspectSkills(const server::Server& s, std::string_view q,
                                          const std::vector<std::string>& plugins) {
  const auto table = skillTable(s, plugins);
  // Only the query is lowered, not the table's keys, so a folder named "Colour" is never an exact
  // match and is reached through the filter below.
  const std::string want = textfmt::TrimSpace(textfmt::Lower(q));
  server::OpOut out;
  if (auto it = table.find(want); !want.empty() && it != table.end()) {
    out.Result = {{"skill", it->first}, {"text", agent::ReadText(skillFile(it->second))}};
    return out;
  }
  auto list = nlohmann::json::array();
  for (const auto& [name, folder] : table) {
    std::string about = aboutLine(folder);
    // The space lets a query span both parts: "r grade" is found in "colour grade warm".
    if (!want.empty() && textfmt::Lower(name + " " + about).find(want) == std::string::npos)
      continue;
    list.push_back({{"skill", name}, {"about", about}});
  }
  out.Result = {{"skills", std::move(list)}};
  out.Note = "inspect what=skills q=<name> reads one";
  return out;
}

}  // namespace tulvo::setup
