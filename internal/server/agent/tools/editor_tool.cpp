/*
 * Turns the text an agent program shows for a call into a row of the tool table. EditorToolNamed
 * does the matching, and both EditorTool and ToolAsked rest on it, so a new way of marking a title
 * is handled there alone.
 */
#include "internal/server/agent/tools/editor_tool.h"

#include <string>

#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto from = s.find_first_not_of(blanks);
  if (from == s.npos) return {};
  return s.substr(from, s.find_last_not_of(blanks) - from + 1);
}

}  // namespace

const Tool* EditorToolNamed(std::string_view title) {
  std::string_view first = trimmed(title);
  // The first trim drops leading blank lines, so the cut falls after real text: "
  // MCP__Editor__Edit \nmore lines" becomes "mcp__editor__edit" once lowered.
  first = trimmed(first.substr(0, first.find('\n')));
  const std::string t = textfmt::Lower(first);
  std::string_view name;
  bool marked = false;
  for (std::string_view prefix : {"mcp__editor__", "editor:", "editor__"})
    if (std::string_view(t).starts_with(prefix)) {
      name = trimmed(std::string_view(t).substr(prefix.size()));
      marked = true;
    }
  // Last, so it wins over a prefix.
  constexpr std::string_view suffix = "(editor)";
  if (std::string_view(t).ends_with(suffix)) {
    name = trimmed(std::string_view(t).substr(0, t.size() - suffix.size()));
    marked = true;
  }
  // A name counts only behind a mark, while a title needs none. The name has been lowered, so a
  // table name must be lower case to match.
  for (const Tool& tool : Tools())
    if ((marked && tool.Name == name) || textfmt::Lower(tool.Title) == t) return &tool;
  return nullptr;
}

bool EditorTool(std::string_view title) { return EditorToolNamed(title) != nullptr; }

std::optional<runs::AskedTool> ToolAsked(std::string_view title, std::string_view kind) {
  if (!kind.empty() && kind != "other") return std::nullopt;
  const Tool* tool = EditorToolNamed(title);
  if (!tool) return std::nullopt;
  // A tool not built here answers its call before any card, so there is
  // nothing to ask the artist for.
  return runs::AskedTool{tool->Name, tool->Asks && tool->Run, tool->Title};
}

}  // namespace tulvo::tools
