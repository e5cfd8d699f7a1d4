// Every window carries its own GtkMenuBar, each built from the one model;
// the window's accelerator group holds the bar's keys.
#include "shell/app/menus.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "internal/osproc/open.h"
#include "shell/app/app.h"
#include "shell/app/menu_model.h"
#include "shell/app/settings_file.h"
#include "shell/app/updates.h"
#include "shell/config/build_settings.h"

namespace tulvo::shell {

namespace {

// Object data: on an item its id and its window; on a window its body,
// bar, keys and "Open Recent" submenu.
constexpr char kId[] = "tulvo-menu-id";
// What kWindow, kBody, kBar and kRecent hold is borrowed: these are set with no destroy function.
// The data under kId is the item's own copy of the string, and kKeys holds a reference to the
// group.
constexpr char kWindow[] = "tulvo-menu-window";
constexpr char kBody[] = "tulvo-menu-body";
constexpr char kBar[] = "tulvo-menu-bar";
constexpr char kKeys[] = "tulvo-menu-keys";
// Set by fill() when it meets the submenu with id "file.recent", so each new bar moves it to its
// own submenu.
constexpr char kRecent[] = "tulvo-menu-recent";

// Searches the views by widget; null when the window is not among them, as while it is still being
// made. The pointer leads into TheApp().views and holds only as long as that entry stays.
const View* viewOf(GtkWidget* window) {
  for (const auto& [label, view] : TheApp().views)
    if (view.window == window) return &view;
  return nullptr;
}

// The reverse lookup for calls that take a label, not a widget. It returns a copy, so the label
// outlives the view's entry.
std::optional<std::string> labelOf(GtkWidget* window) {
  for (const auto& [label, view] : TheApp().views)
    if (view.window == window) return label;
  return std::nullopt;
}

// Handles the entries of kind item. The call makes a std::string of the id, so the handler keeps a
// valid id even if its work destroys this item, as a refill of the menu does.
void onItem(GtkMenuItem* item, gpointer) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kId));
  if (id) on_menu_event(id);
}

// Does nothing when the window has no view.
void edit(GtkWidget* window, const char* command) {
  if (const View* view = viewOf(window)) webkit_web_view_execute_editing_command(view->web, command);
}

// Handles the kinds the shell carries out itself. The kind travels in the signal's data pointer as
// an integer, and the window comes from the item, so the choice acts on the window whose bar was
// used rather than on the focused one.
void onOwn(GtkMenuItem* item, gpointer kind) {
  auto* window = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(item), kWindow));
  switch (static_cast<MenuKind>(GPOINTER_TO_INT(kind))) {
    case MenuKind::about:
      gtk_show_about_dialog(GTK_WINDOW(window), "program-name", kProductName, "version",
                            TheApp().context.config.version.c_str(), nullptr);
      break;
    case MenuKind::close_window:
      // As the window's own close button: the quit question may come first.
      gtk_window_close(GTK_WINDOW(window));
      break;
    case MenuKind::cut:
      edit(window, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case MenuKind::copy:
      edit(window, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case MenuKind::paste:
      edit(window, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case MenuKind::select_all:
      edit(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case MenuKind::minimize:
      gtk_window_iconify(GTK_WINDOW(window));
      break;
    case MenuKind::maximize:
      if (auto label = labelOf(window)) toggle_maximize(*label);
      break;
    case MenuKind::fullscreen: {
      // Null until the window is realized, and then the else branch asks for fullscreen. The state
      // is read from GDK at each choice, not remembered, so the toggle stays right when the window
      // manager changed it.
      GdkWindow* shown = gtk_widget_get_window(window);
      if (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(GTK_WINDOW(window));
      else
        gtk_window_fullscreen(GTK_WINDOW(window));
      break;
    }
    // fill() connects every kind but submenu, item and separator to this handler, so a kind with
    // no case above does nothing when chosen.
    default:
      break;
  }
}

// Appends a widget for each entry and calls itself for submenus. It never clears the shell first:
// makeBar() passes an empty bar, and refresh_recent_menu() empties the submenu before the call.
void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, GtkWidget* window,
          GtkAccelGroup* keys) {
  for (const auto& entry : entries) {
    GtkWidget* widget = entry.kind == MenuKind::separator
                            ? gtk_separator_menu_item_new()
                            : gtk_menu_item_new_with_label(entry.label.c_str());
    // The id is copied because the entries may be gone before the item: makeBar() passes a
    // temporary model. g_free releases the copy with the item.
    if (!entry.id.empty())
      g_object_set_data_full(G_OBJECT(widget), kId, g_strdup(entry.id.c_str()), g_free);
    gtk_widget_set_sensitive(widget, entry.enabled);
    if (entry.kind == MenuKind::submenu) {
      GtkWidget* sub = gtk_menu_new();
      // The same group goes down to every depth, so a key works from the window however deep its
      // item sits.
      gtk_menu_set_accel_group(GTK_MENU(sub), keys);
      fill(GTK_MENU_SHELL(sub), entry.entries, window, keys);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
      if (entry.id == "file.recent") g_object_set_data(G_OBJECT(window), kRecent, sub);
    } else if (entry.kind == MenuKind::item) {
      // A disabled item gets no handler at all. Making it sensitive later would not bring it to
      // life; it has to be built again from an enabled entry.
      if (entry.enabled) g_signal_connect(widget, "activate", G_CALLBACK(onItem), nullptr);
    } else if (entry.kind != MenuKind::separator) {
      g_object_set_data(G_OBJECT(widget), kWindow, window);
      g_signal_connect(widget, "activate", G_CALLBACK(onOwn),
                       GINT_TO_POINTER(static_cast<int>(entry.kind)));
    }
    // The key stays 0 when the entry has no accelerator or GTK cannot parse it, and then none is
    // added.
    guint key = 0;
    GdkModifierType mods{};
    if (!entry.accel.empty()) gtk_accelerator_parse(gtk_accel(entry.accel).c_str(), &key, &mods);
    // The key emits the same "activate" signal as a click, so both take the handler connected
    // above.
    if (key) gtk_widget_add_accelerator(widget, "activate", keys, key, mods, GTK_ACCEL_VISIBLE);
    gtk_menu_shell_append(shell, widget);
  }
}

// A fresh bar for the window, its keys taking the place of the old bar's.
GtkWidget* makeBar(GtkWidget* window) {
  // The reference made here passes to the window's kKeys data below; the window takes its own when
  // the group is added.
  GtkAccelGroup* keys = gtk_accel_group_new();
  GtkWidget* bar = gtk_menu_bar_new();
  const MenuOffers offers{.updates = updates_offered(),
                          .docs = kDocsAddress[0] != '\0',
                          .changelog = kChangelogAddress[0] != '\0'};
  fill(GTK_MENU_SHELL(bar), app_menu(TheApp().shell.dir, offers), window, keys);
  // The old group must leave the window before kKeys is overwritten, since that drops the stored
  // reference and the last pointer to it here. A window's first bar finds no old group.
  if (auto* old = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), kKeys)))
    gtk_window_remove_accel_group(GTK_WINDOW(window), old);
  gtk_window_add_accel_group(GTK_WINDOW(window), keys);
  g_object_set_data_full(G_OBJECT(window), kKeys, keys, g_object_unref);
  g_object_set_data(G_OBJECT(window), kBar, bar);
  return bar;
}

// The accelerator GTK holds for the item, in its own notation.
std::string accelOf(GtkWidget* item) {
  std::string out;
  // The list is the caller's to free but the closures in it are not, hence the plain g_list_free()
  // at the end. An item without an accelerator has no closures and gives an empty string.
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* at = closures; at && out.empty(); at = at->next) {
    auto* closure = static_cast<GClosure*>(at->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    // GTK has no direct way from a closure to its key, so the group is searched for the entry
    // whose closure is this very pointer.
    GtkAccelKey* key = group ? gtk_accel_group_find(
                                   group,
                                   [](GtkAccelKey*, GClosure* c, gpointer want) -> gboolean { return c == want; },
                                   closure)
                             : nullptr;
    if (key) {
      gchar* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
      out = name;
      g_free(name);
    }
  }
  g_list_free(closures);
  return out;
}

// Gives an array in menu order: a separator is {"separator": true}, any other item has id, label,
// enabled and accel, and one with a submenu also has "entries" in the same form.
nlohmann::json dumpShell(GtkWidget* shell) {
  nlohmann::json out = nlohmann::json::array();
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = children; at; at = at->next) {
    auto* item = static_cast<GtkWidget*>(at->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      out.push_back({{"separator", true}});
      continue;
    }
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kId));
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    // The kinds without an id have no kId data; null becomes "" because a JSON string cannot be
    // made from a null pointer.
    nlohmann::json e = {{"id", id ? id : ""},
                        {"label", label ? label : ""},
                        {"enabled", gtk_widget_get_sensitive(item) == TRUE},
                        {"accel", accelOf(item)}};
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
      e["entries"] = dumpShell(sub);
    out.push_back(std::move(e));
  }
  g_list_free(children);
  return out;
}

// With TULVO_MENU_DUMP naming a file, every window's bar as GTK holds it,
// written after each build and refill, so tests read what was made.
void dumpBars() {
  const char* path = std::getenv("TULVO_MENU_DUMP");
  if (!path || !*path) return;
  // Keyed by window label, leaving out windows without a bar. The text is written with the replace
  // handler because the default one throws on invalid UTF-8, which a label might hold. A failed
  // write is ignored.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [label, view] : TheApp().views)
    if (auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view.window), kBar)))
      out[label] = dumpShell(bar);
  (void)replace_file(path, out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void openHome() { (void)open_window("home", std::nullopt); }

}  // namespace

// The bar keeps its natural height and the content takes the rest. The keys are attached to the
// window at once, but placing the returned body in it is left to the caller.
GtkWidget* with_menu_bar(GtkWidget* window, GtkWidget* content) {
  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(body), makeBar(window), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(body), content, TRUE, TRUE, 0);
  g_object_set_data(G_OBJECT(window), kBody, body);
  // The window is among the views once its maker returns.
  PostToUi(dumpBars);
  return body;
}

// Works in the body that with_menu_bar() stored, so the content widget is not touched; a window
// without a body is skipped.
void rebuild_menu_bars() {
  for (const auto& [label, view] : TheApp().views) {
    auto* body = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view.window), kBody));
    if (!body) continue;
    if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view.window), kBar)))
      gtk_widget_destroy(old);
    // This also replaces the kBar and kRecent pointers, which until now led to the destroyed bar's
    // widgets.
    GtkWidget* bar = makeBar(view.window);
    gtk_box_pack_start(GTK_BOX(body), bar, FALSE, FALSE, 0);
    // Packing puts the new bar after the content, so it is moved back to the top. New widgets
    // start hidden, hence the show that follows.
    gtk_box_reorder_child(GTK_BOX(body), bar, 0);
    gtk_widget_show_all(bar);
  }
  dumpBars();
}

void refresh_recent_menu() {
  // Read once, so that all windows show the same list.
  MenuEntry fresh = recent_menu(TheApp().shell.dir);
  for (const auto& [label, view] : TheApp().views) {
    auto* sub = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view.window), kRecent));
    auto* keys = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(view.window), kKeys));
    if (!sub || !keys) continue;
    // GTK hands out a copy of the child list, so destroying the children while walking it does not
    // disturb the walk. fill() then adds the new items with the bar's present accelerator group.
    GList* children = gtk_container_get_children(GTK_CONTAINER(sub));
    for (GList* at = children; at; at = at->next) gtk_widget_destroy(static_cast<GtkWidget*>(at->data));
    g_list_free(children);
    fill(GTK_MENU_SHELL(sub), fresh.entries, view.window, keys);
    gtk_widget_show_all(sub);
  }
  dumpBars();
}

// The order matters: first the ids that need no window, then those that go to the focused window's
// page. With no window focused, any other id opens the home window instead of being carried out.
void on_menu_event(const std::string& id) {
  if (id == "app.quit") return request_quit();
  // Tray ids never come here: the tray's own items handle them.
  if (id == "help.docs") return help_open("docs");
  if (id == "help.changelog") return help_open("changelog");
  if (id == "file.new-window") return openHome();
  auto label = focused_window();
  if (!label) return openHome();
  if (id == "update.check")
    return evaluate(*label, "window.dispatchEvent(new Event('tulvo-check-update'))");
  // The id goes in as a JSON string, which quotes and escapes it for the script: "view.x" runs
  // __tulvoMenu("view.x"). The test before the call makes this a no-op on a page that has not
  // defined the function. Ids with other prefixes are dropped.
  if (id.starts_with("file.") || id.starts_with("view.") || id.starts_with("help."))
    evaluate(*label, "window.__tulvoMenu && window.__tulvoMenu(" +
                         nlohmann::json(id).dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace) +
                         ")");
}

void help_open(const std::string& page) {
  std::string address = help_address(page, kDocsAddress, kChangelogAddress);
  // Without an address nothing is started; a failed start is ignored too.
  if (address.empty()) return;
  auto cmd = osproc::OpenCmd(address);
  (void)osproc::Start(cmd);
}

}  // namespace tulvo::shell
