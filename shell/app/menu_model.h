// The menu bar as data, in the shell's language: one model from which every
// window's bar is made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::shell {

// What an entry is: a plain item, a submenu, a separator, or one whose
// action is the window's own.
enum class MenuKind {
  item,
  submenu,
  separator,
  about,
  close_window,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  maximize,
  fullscreen
};

struct MenuEntry {
  MenuKind kind = MenuKind::item;
  std::string id;  // may be empty for submenus and the window's own items
  std::string label;
  bool enabled = true;
  std::string accel;  // "CmdOrCtrl+Shift+I"; empty for none
  std::vector<MenuEntry> entries;
};

// The items that lead somewhere only when the build sets where.
struct MenuOffers {
  bool updates = true;    // an update feed and key
  bool docs = true;       // the documentation's address
  bool changelog = true;  // the change log's address
};

// The bar's top-level submenus, left to right; "Open Recent" from
// recent.json in the folder; an item the offers leave out is not there.
std::vector<MenuEntry> app_menu(const std::string& dir, MenuOffers offers = {});

// "Open Recent": one item per usable entry among recent.json's first ten,
// else the disabled "No Recent Projects".
MenuEntry recent_menu(const std::string& dir);

// An accelerator in GTK's notation ("<Control><Shift>i"); empty for none.
std::string gtk_accel(std::string_view accel);

// The address of a help page by its exact name, "docs" or "changelog",
// from the two configured; empty for any other name or an unset address.
std::string help_address(std::string_view page, std::string_view docs, std::string_view changelog);

}  // namespace tulvo::shell
