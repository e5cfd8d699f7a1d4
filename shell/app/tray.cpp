#include "shell/app/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "shell/app/app.h"
#include "shell/app/app_icon.h"
#include "shell/app/notices.h"
#include "shell/app/tray_view.h"
#include "shell/service/service_calls.h"

namespace tulvo::shell {

namespace {

constexpr char kTrayId[] = "work";
constexpr char kIconName[] = "tulvo-editor-tray";

// Made the first time it is shown, then only hidden and shown again.
std::mutex trayMu;
AppIndicator* tray = nullptr;
bool triedTray = false;
std::vector<TrayItem> shownItems;      // what the icon's menu holds
std::vector<nlohmann::json> lastRows;  // the open projects at the last look

void refresh_tray() {
  auto& app = TheApp();
  auto rows = list_open_projects(app.service.port);
  PostToUi([rows = std::move(rows)] { tray_menu(rows); });
}

void onItem(GtkMenuItem* item, gpointer) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tray-id"));
  if (id) on_tray_menu(id);
}

GtkWidget* buildMenu(const std::vector<TrayItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* entry = item.id.empty() ? gtk_separator_menu_item_new()
                                       : gtk_menu_item_new_with_label(item.label.c_str());
    if (!item.id.empty()) {
      g_object_set_data_full(G_OBJECT(entry), "tray-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(onItem), nullptr);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  return menu;
}

// The indicator talks to the desktop's tray over the session bus; without
// one its fallback crashes, and there is no tray to show anyway.
bool sessionBus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "tulvolabs: no tray without a desktop bus: %s\n", error->message);
    g_error_free(error);
    return false;
  }
  g_object_unref(bus);
  return true;
}

AppIndicator* makeTray() {
  if (!sessionBus()) return nullptr;
  // The indicator takes its picture by name from a folder of icons.
  std::string dir = TheApp().folders.data;
  if (!write_icon_png(dir, kIconName))
    return app_indicator_new(kTrayId, "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  return app_indicator_new_with_path(kTrayId, kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                     dir.c_str());
}

}  // namespace

bool tray_host() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean has = FALSE;
  if (owned) {
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
  }
  g_object_unref(bus);
  return has;
}

void start_status_watch() {
  std::thread([] {
    auto& app = TheApp();
    for (;;) {
      if (service_ready(app.service)) refresh_tray();
      std::this_thread::sleep_for(std::chrono::seconds(3));
    }
  }).detach();
}

void start_tray_refresh() { std::thread(refresh_tray).detach(); }

void tray_menu(const std::vector<nlohmann::json>& rows) {
  TrayView view = tray_view(rows, TheApp().views.size());
  std::lock_guard l(trayMu);
  // With no window there is no page to tell of work that ended.
  if (TheApp().views.empty())
    for (const auto& notice : ended_work(lastRows, rows)) desktop_notice(notice.title, notice.body);
  lastRows = rows;
  if (!view.shown) {
    // A hidden icon keeps the menu and tooltip it showed last.
    if (tray) app_indicator_set_status(tray, APP_INDICATOR_STATUS_PASSIVE);
    return;
  }
  if (!tray && !triedTray) {
    triedTray = true;
    tray = makeTray();
  }
  if (!tray) return;
  // An unchanged menu stays: one the artist holds open must not close.
  if (view.items != shownItems || !app_indicator_get_menu(tray)) {
    app_indicator_set_menu(tray, GTK_MENU(buildMenu(view.items)));
    shownItems = view.items;
  }
  app_indicator_set_title(tray, view.tooltip.c_str());
  app_indicator_set_status(tray, APP_INDICATOR_STATUS_ACTIVE);
}

void on_tray_menu(const std::string& id) {
  constexpr std::string_view project = "tray.project:";
  if (id.starts_with(project))
    show_project(id.substr(project.size()));
  else if (id == "tray.show")
    show_windows();
  else if (id == "tray.quit")
    request_quit();
}

}  // namespace tulvo::shell
