/*
 * Checks, reads and writes the theme pair kept in theme.json. check_theme is the one gate:
 * read_theme passes what it found through it, so a pair from the file is valid as a whole or
 * replaced by the default. write_theme stores the pair unchecked.
 */
#include "shell/app/theme.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "shell/app/settings_file.h"

namespace tulvo::shell {

std::optional<ThemePair> check_theme(std::string_view theme, std::string_view shown) {
  bool themeOk = theme == "dark" || theme == "light" || theme == "system";
  bool shownOk = shown == "dark" || shown == "light";
  if (!themeOk || !shownOk) return std::nullopt;
  return ThemePair{std::string(theme), std::string(shown)};
}

ThemePair read_theme(const std::string& dir) {
  std::ifstream in(dir + "/theme.json", std::ios::binary);
  // A missing file reads as empty text, which parses to a discarded value and ends in the default
  // pair.
  auto j = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  auto text = [&](const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                  : std::string();
  };
  // Halves are never mixed: a lone "light" theme without a shown value gives dark and dark.
  return check_theme(text("theme"), text("shown")).value_or(ThemePair{});
}

std::string theme_json(const ThemePair& pair) {
  // Built by hand: a JSON object keeps its keys sorted, not in this order.
  return "{\"shown\":" + nlohmann::json(pair.shown).dump() +
         ",\"theme\":" + nlohmann::json(pair.theme).dump() + "}";
}

bool write_theme(const std::string& dir, const ThemePair& pair) {
  return replace_file(dir + "/theme.json", theme_json(pair));
}

}  // namespace tulvo::shell
