/*
 * Gathers the folders to scan from a request, two environment variables and a fixed path, and
 * turns a JSON object of parameters into lines of text. paramText sorts the members and has
 * paramLine write each one.
 */
#include "ofx/src/main/host_texts.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "ofx/src/main/utf8.h"

namespace tulvo::ofx {
namespace {

constexpr char standardFolder[] = "/usr/OFX/Plugins";

std::optional<std::string> paramLine(const std::string& name, const Json& v) {
  std::string rest;
  switch (v.kind) {
    // These kinds have no text form, so the caller leaves the member out.
    case Json::Null:
    case Json::Object: return std::nullopt;
    case Json::Bool: rest += v.boolean ? '1' : '0'; break;
    case Json::Number: rest = numberText(v.text); break;
    case Json::String:
      rest = v.text;
      // Runs before the prefix goes in, so that the prefix keeps its TAB.
      for (char& c : rest)
        if (c == '\t' || c == '\n') c = ' ';
      rest.insert(0, "s\t");
      break;
    case Json::Array:
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) rest += '\t';
        const Json& e = v.items[i];
        // An element that isn't a number counts as 0 instead of being dropped, so later ones keep
        // their place.
        rest += elementText(e.kind == Json::Number ? numberValue(e.text) : 0.0);
      }
      break;
  }
  std::string line = name;
  line += '\t';
  line += rest;
  return line;
}

}  // namespace

std::vector<std::string> pluginFolders(const std::vector<std::string>& dirs) {
  std::vector<std::string> list = dirs;
  for (const char* variable : {"TULVO_OFX_PATH", "OFX_PLUGIN_PATH"}) {
    const char* value = std::getenv(variable);
    if (!value || !validUtf8(value)) continue;
    std::string_view rest = value;
    // Empty entries are skipped: /a::/b gives /a and /b.
    for (size_t start = 0; start <= rest.size();) {
      size_t colon = rest.find(':', start);
      size_t end = colon == std::string_view::npos ? rest.size() : colon;
      if (end > start) list.emplace_back(rest.substr(start, end - start));
      start = end + 1;
    }
  }
  list.emplace_back(standardFolder);
  return list;
}

std::string paramText(const Json& params) {
  std::map<std::string, const Json*> sorted;  // a later duplicate wins
  for (const auto& [name, value] : params.members) sorted[name] = &value;
  std::string text;
  for (const auto& [name, value] : sorted) {
    std::optional<std::string> line = paramLine(name, *value);
    if (!line) continue;
    // Written between lines only, so a skipped member leaves no blank line.
    if (!text.empty()) text += '\n';
    text += *line;
  }
  return text;
}

}  // namespace tulvo::ofx
