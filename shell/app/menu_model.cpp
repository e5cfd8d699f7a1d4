/*
 * Builds the menu bar as a tree of plain entries and turns its accelerators into GTK's notation.
 * app_menu assembles the submenus and calls recent_menu for the one that is read from disk. Labels
 * are translated while the tree is built, so a later change of language leaves an existing tree as
 * it was, and the bar has to be built again. The ids do not depend on the language.
 */
#include "shell/app/menu_model.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "shell/app/language.h"
#include "shell/config/context.h"

namespace tulvo::shell {

namespace {

// The English text is the translation key and must match the table exactly; without a match the
// label appears in English.
MenuEntry item(std::string id, const std::string& english, std::string accel = {}) {
  return {MenuKind::item, std::move(id), translate(english), true, std::move(accel), {}};
}

// A label shown as it is, in every language.
MenuEntry plain(std::string id, std::string label) {
  return {MenuKind::item, std::move(id), std::move(label), true, {}, {}};
}

// For entries whose kind names the action, so the id stays empty.
MenuEntry own(MenuKind kind, const std::string& english) {
  return {kind, {}, english.empty() ? std::string() : translate(english), true, {}, {}};
}

MenuEntry separator() { return {MenuKind::separator, {}, {}, true, {}, {}}; }

MenuEntry submenu(std::string id, std::string label, std::vector<MenuEntry> entries) {
  return {MenuKind::submenu, std::move(id), std::move(label), true, {}, std::move(entries)};
}

}  // namespace

MenuEntry recent_menu(const std::string& dir) {
  std::ifstream in(dir + "/recent.json", std::ios::binary);
  // With exceptions turned off, bad or missing JSON gives a discarded value, which is no array and
  // so leads to the empty menu below.
  auto list =
      nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  std::vector<MenuEntry> entries;
  if (list.is_array()) {
    size_t budget = 10;
    for (const auto& e : list) {
      // Counts entries looked at, not entries kept: ten entries with one unusable give nine items,
      // and the eleventh is not tried.
      if (budget-- == 0) break;
      if (!e.is_object() || !e.contains("path") || !e.contains("name") || !e["path"].is_string() ||
          !e["name"].is_string())
        continue;
      // The project's path travels in the id after the colon, while only its name is shown.
      entries.push_back(plain("file.recent:" + e["path"].get<std::string>(), e["name"]));
    }
  }
  // The submenu is never empty: a single disabled line stands in when nothing usable was found.
  if (entries.empty()) {
    entries.push_back(item("file.recent-none", "No Recent Projects"));
    entries.back().enabled = false;
  }
  return submenu("file.recent", translate("Open Recent"), std::move(entries));
}

std::vector<MenuEntry> app_menu(const std::string& dir, MenuOffers offers) {
  std::string product = kProductName;
  // The key is the whole phrase with the product name in it, so a new name needs new keys in the
  // translations.
  std::vector<MenuEntry> appItems = {own(MenuKind::about, "About " + product)};
  if (offers.updates) appItems.push_back(item("update.check", "Check for Updates…"));
  // The separator is added whether or not the update item is there, so it still parts About from
  // Quit.
  appItems.insert(appItems.end(),
                  {separator(), item("app.quit", "Quit " + product, "CmdOrCtrl+Q")});
  std::vector<MenuEntry> helpItems;
  if (offers.docs) helpItems.push_back(item("help.docs", "Docs"));
  helpItems.push_back(item("help.keys", "Keyboard Shortcuts"));
  if (offers.changelog) helpItems.push_back(item("help.changelog", "What’s New"));
  helpItems.insert(helpItems.end(), {separator(), item("help.report", "Report a Problem…")});
  // Services, Hide, Hide Others and Show All have no like on this desktop:
  // they and the separators around them are left out.
  return {
      submenu("", product, std::move(appItems)),
      submenu("", translate("File"),
              {item("file.new-project", "New Project…", "CmdOrCtrl+Alt+N"),
               item("file.new-window", "New Window"),
               item("file.open", "Open Project…", "CmdOrCtrl+O"),
               item("file.open-new-window", "Open Project in New Window…"), recent_menu(dir),
               separator(), item("file.new-timeline", "New Timeline…", "CmdOrCtrl+N"),
               item("file.timeline-settings", "Timeline Settings…"), separator(),
               item("file.import", "Import Media…", "CmdOrCtrl+I"),
               item("file.import-folder", "Import Folder…"),
               item("file.import-timeline", "Import Timeline…", "CmdOrCtrl+Shift+I"),
               submenu("", translate("Hand off"),
                       {plain("file.export-otio", "OpenTimelineIO…"),
                        plain("file.export-fcpxml", "Final Cut Pro XML…"),
                        plain("file.export-edl", "EDL…"), plain("file.export-aaf", "AAF…")}),
               separator(), item("file.settings", "Project Settings…"),
               own(MenuKind::close_window, "Close Window"), item("file.close", "Close Project")}),
      submenu("", translate("Edit"),
              {own(MenuKind::cut, "Cut"), own(MenuKind::copy, "Copy"), own(MenuKind::paste, "Paste"),
               own(MenuKind::select_all, "Select All")}),
      submenu("", translate("View"),
              {item("view.panels", "Panels…"), item("view.chat", "Show or Hide the Chat"),
               separator(), item("view.reset", "Reset Layout")}),
      submenu("", translate("Window"),
              {own(MenuKind::minimize, "Minimize"), own(MenuKind::maximize, "Zoom"), separator(),
               {MenuKind::fullscreen, {}, translate("Toggle Full Screen"), true, "F11", {}}}),
      submenu("", translate("Help"), std::move(helpItems)),
  };
}

// Takes modifiers off the front one by one. "CmdOrCtrl+Shift+I" gives <Control>, then <Shift>, and
// leaves I, which becomes i. An unknown modifier makes the whole result empty, so a shortcut is
// dropped rather than bound to fewer keys.
std::string gtk_accel(std::string_view accel) {
  std::string out;
  for (size_t plus; (plus = accel.find('+')) != std::string_view::npos;
       accel.remove_prefix(plus + 1)) {
    std::string_view mod = accel.substr(0, plus);
    if (mod == "CmdOrCtrl")
      out += "<Control>";
    else if (mod == "Alt")
      out += "<Alt>";
    else if (mod == "Shift")
      out += "<Shift>";
    else
      return {};
  }
  // Covers both no accelerator at all and one that ends in a plus, which has modifiers but no key.
  if (accel.empty()) return {};
  std::string key(accel);
  // Only a single character is lowered; a named key such as F11 keeps its case.
  if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return out + key;
}

// An unset address comes back empty just like an unknown page, so a caller needs one test for
// both.
std::string help_address(std::string_view page, std::string_view docs, std::string_view changelog) {
  if (page == "docs") return std::string(docs);
  if (page == "changelog") return std::string(changelog);
  return {};
}

}  // namespace tulvo::shell
