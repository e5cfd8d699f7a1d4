// Opening the project a start's arguments name: at once for a path from
// the command line, after the artist's yes for a link, which any web page
// can make.
#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "shell/app/app.h"
#include "shell/app/crash.h"
#include "shell/app/language.h"
#include "shell/app/project_args.h"
#include "shell/service/service_calls.h"

namespace tulvo::shell {

namespace {

void show_opened_project(const std::optional<std::string>& id) {
  if (id)
    show_project(*id);
  else
    show_windows();
}

void open_project_worker(uint16_t port, const std::string& path) {
  try {
    std::thread([port, path] {
      auto id = request_open_project(port, path);
      PostToUi([id] { show_opened_project(id); });
    }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

void onLinkAnswer(GtkDialog* dialog, gint response, gpointer data) {
  auto* path = static_cast<std::string*>(data);
  // The backend's port as it is now: it may have started again meanwhile.
  if (response == GTK_RESPONSE_ACCEPT)
    open_project_worker(TheApp().service.port, *path);
  else
    show_windows();
  delete path;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A modal question over the focused window; Cancel is the default, so a
// stray Enter opens nothing.
void ask_link_open(const std::string& path) {
  GtkWindow* parent = nullptr;
  if (auto label = focused_window()) parent = GTK_WINDOW(TheApp().views[*label].window);
  auto flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                             translate("Open this project from a link?").c_str());
  // Any web page makes the link: its path is shown escaped on one line, so
  // no line break or direction mark makes it read as another path.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           one_line(path).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), translate("Open from a link").c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), translate("_Cancel").c_str(), GTK_RESPONSE_CANCEL,
                         translate("_Open").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(onLinkAnswer), new std::string(path));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void show_project(const std::string& id) {
  auto shown = window_for_project(id);
  if (!shown)
    if (auto opened = open_window(id, std::nullopt)) shown = *opened;
  // A new window comes to the front too: the artist asked for it.
  if (shown) focus_window(*shown);
}

void open_args(const std::vector<std::string>& args) {
  auto& app = TheApp();
  if (!service_ready(app.service)) {
    {
      std::lock_guard l(app.shell.pendingMu);
      app.shell.pending.push_back(args);
    }
    show_windows();
    return;
  }
  auto named = first_project(args, [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  });
  if (!named) {
    show_windows();
    return;
  }
  if (named->fromLink)
    ask_link_open(named->path);
  else
    open_project_worker(app.service.port, named->path);
}

}  // namespace tulvo::shell
