/*
 * Keeps two counts, the page's own and the unread notices per window, and draws their sum over the
 * window icons. app_notify(), app_badge() and forget_unread() each change one count and then call
 * apply_badge(), which works out the sum afresh. The unread map is touched only under unreadMu,
 * and callers let go of it before apply_badge() takes it again.
 */
#include "shell/app/notices.h"

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include "shell/app/app.h"
#include "shell/app/app_icon.h"
#include "shell/app/badge.h"

namespace tulvo::shell {

namespace {

bool focused(const View& view) { return gtk_window_is_active(GTK_WINDOW(view.window)); }

}  // namespace

// A failure to reach the desktop's notification service is no error here.
void desktop_notice(const std::string& title, const std::string& body) {
  // The library is set up at the first notice; if that fails, the next notice tries again.
  if (!notify_is_initted() && !notify_init(kProductName)) return;
  NotifyNotification* notice = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* err = nullptr;
  if (!notify_notification_show(notice, &err)) g_clear_error(&err);
  g_object_unref(notice);
}

// True means counted, whether or not a desktop notice followed: with another window of the shell
// in front, only the badge changes. A label with no view is counted too.
bool app_notify(const std::string& label, const std::string& title, const std::string& body) {
  auto& app = TheApp();
  if (auto it = app.views.find(label); it != app.views.end() && focused(it->second)) return false;
  {
    std::lock_guard l(app.shell.unreadMu);
    ++app.shell.unread[label];
  }
  apply_badge();
  for (const auto& [other, view] : app.views)
    if (focused(view)) return true;
  desktop_notice(title, body);
  return true;
}

void app_badge(int64_t count) {
  TheApp().shell.badge_count.exchange(count > 0 ? count : 0);
  apply_badge();
}

void apply_badge() {
  auto& app = TheApp();
  // Never negative, as app_badge() clamps it, so INT64_MAX - total below cannot overflow. With
  // total at INT64_MAX - 2, a count of 5 exceeds the 2 left and the sum stays at INT64_MAX.
  int64_t total = app.shell.badge_count;
  {
    std::lock_guard l(app.shell.unreadMu);
    // Saturates: a huge count must not wrap to none.
    for (const auto& [label, count] : app.shell.unread)
      total = count > static_cast<uint64_t>(INT64_MAX - total)
                  ? INT64_MAX
                  : total + static_cast<int64_t>(count);
  }
  // X11 has no overlay on a taskbar button: the badge goes over the icon.
  auto badge = draw_badge(total);
  // Without a badge the icon is null, which takes the badged one off each window.
  GdkPixbuf* icon = badge ? badged_icon(*badge) : nullptr;
  for (const auto& [label, view] : app.views) gtk_window_set_icon(GTK_WINDOW(view.window), icon);
  // The windows hold their own references by now.
  if (icon) g_object_unref(icon);
}

void forget_unread(const std::string& label) {
  auto& app = TheApp();
  size_t removed;
  {
    std::lock_guard l(app.shell.unreadMu);
    removed = app.shell.unread.erase(label);
  }
  if (removed) apply_badge();
}

}  // namespace tulvo::shell
