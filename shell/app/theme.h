// The theme pair the page chose and shows, and theme.json that keeps it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tulvo::shell {

struct ThemePair {
  std::string theme = "dark";  // "dark", "light" or "system"
  std::string shown = "dark";  // "dark" or "light"
  bool operator==(const ThemePair&) const = default;
};

// The pair two texts name, or none.
std::optional<ThemePair> check_theme(std::string_view theme, std::string_view shown);

// theme.json in the folder; the default pair when it names none.
ThemePair read_theme(const std::string& dir);

// {"shown":…,"theme":…}, compact and in that order.
std::string theme_json(const ThemePair& pair);

// Writes theme.json through a ".tmp" file and a rename; false when either failed.
bool write_theme(const std::string& dir, const ThemePair& pair);

}  // namespace tulvo::shell
