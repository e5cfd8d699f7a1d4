/*
 * Finds the two STYLE.md files, reads them for the agents and adds answered questions to the
 * project's one. StylePaths is the one place that decides which files exist for a server, and the
 * other functions start from it. An empty path means there is no such file at present. The
 * artist's file is only read here.
 */
#include "internal/server/agent/setup/style.h"

#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "internal/agent/style.h"
#include "internal/engine/session/engine.h"
#include "internal/safefile/group.h"
#include "internal/safefile/read.h"

namespace tulvo::setup {

namespace {

// An empty folder must give an empty path, not a bare "STYLE.md", which would be a file in the
// working folder.
std::string join(const std::string& dir) {
  return dir.empty() ? "" : (std::filesystem::path(dir) / "STYLE.md").string();
}

// Today in local time, as 2025-03-04.
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 are printed as 2025-03.
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string withoutSuffix(std::string text, std::string_view suffix) {
  if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  return text;
}

}  // namespace

StylePathPair StylePaths(const server::Server& s) {
  StylePathPair paths{.artist = join(s.host ? s.host->App : "")};
  if (auto e = s.Engine()) paths.project = join(e->Dir());
  return paths;
}

std::string StyleNote(const server::Server& s) {
  auto paths = StylePaths(s);
  return agent::StyleNote(agent::ReadText(paths.artist), agent::ReadText(paths.project));
}

nlohmann::json StyleNotes(const server::Server& s) {
  auto paths = StylePaths(s);
  return {{"yours", agent::ReadText(paths.artist)},
          {"project", agent::ReadText(paths.project)},
          {"note",
           "The artist's taste, in their words: follow it unless the brief says otherwise. The "
           "project's notes win over theirs."}};
}

void AddStyle(const server::Server& s, const std::vector<runs::Question>& questions,
              const std::map<std::string, std::string>& answers) {
  const std::string path = StylePaths(s).project;
  if (path.empty()) return;
  std::string lines;
  const std::string date = today();
  for (const auto& q : questions) {
    // Answers are looked up by the full question text, so the "?" may only be taken off
    // afterwards.
    auto it = answers.find(q.question);
    if (it == answers.end() || it->second.empty()) continue;
    // "Pace?" answered with "Fast (Recommended)" becomes "- Pace: Fast (2025-03-04)". The line
    // feed comes first, so the entries still need a final one after the loop.
    lines += fmt::format("\n- {} {} ({})", withoutSuffix(q.question, "?") + ":",
                         withoutSuffix(it->second, " (Recommended)"), date);
  }
  // No answer given: the file stays as it is.
  if (lines.empty()) return;
  std::string text;
  // ReadText trims, so a file of nothing but white space counts as empty and also gets the opening
  // lines.
  if (agent::ReadText(path).empty()) {
    text = kStyleOpening;
  } else if (auto old = safefile::Read(path, safefile::kSettingsLimit);
             old && !old->ends_with('\n')) {
    // A hand-edited file without a final line feed still gets its empty line.
    text = "\n";
  }
  // The entries start with a line feed of their own. After text that ends in one, this leaves an
  // empty line between the old notes and the new.
  text += lines;
  text += '\n';
  (void)safefile::Append(path, text, 0644);
}

}  // namespace tulvo::setup
