/*
 * Carries the theme and language from the page into the shell's shared state, onto disk and into
 * the open windows. set_theme() stores the pair first, because apply_theme() takes no theme
 * argument and reads the stored one back for each window. set_language() likewise stores the tag
 * and writes it before it has the menu bars and the tray redone.
 */
#include "shell/app/appearance.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <optional>

#include "shell/app/app.h"
#include "shell/app/language.h"
#include "shell/app/menus.h"
#include "shell/app/theme.h"
#include "shell/app/tray.h"
#include "shell/app/viewer_layer.h"

namespace tulvo::shell {

namespace {

constexpr char kColours[] = "tulvo-theme-colours";

ThemePair stored() {
  // Both values are copied under one lock, so a reader can't see the theme of one choice with the
  // shown value of another.
  auto& shell = TheApp().shell;
  std::lock_guard l(shell.themeMu);
  return {shell.theme, shell.shown};
}

// GTK's dark preference is one for the whole program; "system" gives back
// what the desktop had set before the shell first chose.
void preferDark(const std::string& theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Read once, before the first g_object_set below; later the setting holds the shell's own choice
  // and the desktop's value could not be recovered from it.
  static std::optional<gboolean> desktop;
  if (!desktop) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    desktop = dark;
  }
  gboolean dark = theme == "system" ? *desktop : theme == "dark";
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace

void apply_theme(GtkWidget* window, WebKitWebView* web) {
  ThemePair pair = stored();
  preferDark(pair.theme);
  bool light = pair.shown == "light";
  GdkRGBA colour = light ? GdkRGBA{0xdc / 255.0, 0xd8 / 255.0, 0xcd / 255.0, 1}
                         : GdkRGBA{0x13 / 255.0, 0x12 / 255.0, 0x10 / 255.0, 1};
  auto* css = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(window), kColours));
  if (!css) {
    css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The window keeps the provider and releases it when it is destroyed. Later calls find it here
    // and load a new rule into it, so providers don't pile up on the style context.
    g_object_set_data_full(G_OBJECT(window), kColours, css, g_object_unref);
  }
  // The same two colours as in the RGBA values above; change them together.
  std::string rule =
      light ? "window { background-color: #dcd8cd; }" : "window { background-color: #131210; }";
  // A composited page lets the window's colour show where it paints nothing,
  // so a native viewer can lie under it without changing it later.
  const GdkRGBA clear{0, 0, 0, 0};
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr))
    webkit_web_view_set_background_color(web, web_composites() ? &clear : &colour);
}

void set_theme(const std::string& theme, const std::string& shown) {
  auto pair = check_theme(theme, shown);
  if (!pair) return;
  auto& app = TheApp();
  {
    // The block ends before the loop over the views, since apply_theme() takes this same mutex
    // through stored().
    std::lock_guard l(app.shell.themeMu);
    if (ThemePair{app.shell.theme, app.shell.shown} == *pair) return;
    app.shell.theme = pair->theme;
    app.shell.shown = pair->shown;
  }
  (void)write_theme(app.shell.dir, *pair);
  for (const auto& [label, view] : app.views) apply_theme(view.window, view.web);
}

void set_language(const std::string& lang) {
  auto tag = map_language(lang);
  if (!tag || !store_language(*tag)) return;
  // Truncating replaces the former tag, and the file holds the bare tag without a line break.
  std::ofstream(TheApp().shell.dir + "/language.txt", std::ios::binary | std::ios::trunc) << *tag;
  rebuild_menu_bars();
  start_tray_refresh();
}

}  // namespace tulvo::shell
