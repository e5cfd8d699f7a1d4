// The menu bar of every window, built from one model, and what its choices
// do (UI thread).
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace tulvo::shell {

// The window's body: its bar above the content. Made once per window.
GtkWidget* with_menu_bar(GtkWidget* window, GtkWidget* content);

// Builds every window's bar again, as after a change of language.
void rebuild_menu_bars();

// Refills "Open Recent" in every window's bar from recent.json.
void refresh_recent_menu();

// A choice from the menu bar or the tray, by id.
void on_menu_event(const std::string& id);

// Opens the "docs" or "changelog" page in the browser; any other name does nothing.
void help_open(const std::string& page);

}  // namespace tulvo::shell
