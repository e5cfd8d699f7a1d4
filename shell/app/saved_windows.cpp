/*
 * Turns the shell's remembered windows into the text of windows.json and such a text back into the
 * list of windows to open. Writing goes through windows_json and write_windows_file; restore_items
 * reads, forgiving broken entries one by one, so a bad place or project costs an entry that detail
 * and not its window.
 */
#include "shell/app/saved_windows.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shell/app/settings_file.h"

namespace tulvo::shell {

std::string windows_json(const std::map<std::string, WindowEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [label, entry] : entries) {
    nlohmann::json o = {{"label", label}, {"project", entry.project}};
    if (entry.place) {
      o["x"] = entry.place->x, o["y"] = entry.place->y;
      o["w"] = entry.place->w, o["h"] = entry.place->h;
    }
    list.push_back(std::move(o));
  }
  return list.dump(2);
}

void write_windows_file(const std::string& dir, const std::string& text) {
  (void)replace_file(dir + "/windows.json", text);
}

namespace {

std::optional<WindowPlace> placeOf(const nlohmann::json& o) {
  auto integer = [&](const char* k) { return o.contains(k) && o[k].is_number_integer(); };
  // All four numbers or no place at all: a text or a fraction in one key drops the whole place.
  if (!integer("x") || !integer("y") || !integer("w") || !integer("h")) return std::nullopt;
  // Width and height end up unsigned, so a negative one would turn into a huge size.
  if (o["w"].get<int64_t>() < 0 || o["h"].get<int64_t>() < 0) return std::nullopt;
  return WindowPlace{
      static_cast<int32_t>(o["x"].get<int64_t>()), static_cast<int32_t>(o["y"].get<int64_t>()),
      static_cast<uint32_t>(o["w"].get<int64_t>()), static_cast<uint32_t>(o["h"].get<int64_t>())};
}

}  // namespace

std::vector<RestoreItem> restore_items(const std::string& text,
                                       const std::optional<std::vector<std::string>>& open) {
  std::vector<RestoreItem> items;
  // Parsing without exceptions gives a discarded value for broken text, which is no array and so
  // restores nothing.
  auto list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return items;
  std::vector<std::string> opened;
  for (const auto& e : list) {
    std::string project;
    if (e.is_object() && e.contains("project") && e["project"].is_string())
      project = e["project"].get<std::string>();
    std::string word = project;
    if (open && !word.empty() && word != "home" &&
        std::find(open->begin(), open->end(), word) == open->end())
      word = "home";
    if (word.empty()) word = "home";
    auto place = e.is_object() ? placeOf(e) : std::nullopt;
    // Checked after the fallback above, so home windows may repeat. With only "a" open, the
    // projects a, b, a and "" give a, home, home.
    if (word != "home") {
      if (std::find(opened.begin(), opened.end(), word) != opened.end()) continue;
      opened.push_back(word);
    }
    items.push_back({word, place});
  }
  return items;
}

}  // namespace tulvo::shell
