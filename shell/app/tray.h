// The tray icon while work runs or no window is open, and the watch of the
// backend's open projects that keeps it current.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::shell {

// Refreshes the tray every 3 s while the backend is ready; started once.
void start_status_watch();
// One refresh on a thread of its own.
void start_tray_refresh();
// UI thread: makes, updates or hides the icon for the rows.
void tray_menu(const std::vector<nlohmann::json>& rows);
// Whether the desktop has a tray host to show the icon in.
bool tray_host();
// A tray item's id: "tray.project:<id>", "tray.show" or "tray.quit".
void on_tray_menu(const std::string& id);

}  // namespace tulvo::shell
