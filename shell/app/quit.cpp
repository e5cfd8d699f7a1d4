// Quitting and closing: the backend's running work is never ended by
// accident; the page is asked first.
#include <gtk/gtk.h>

#include <thread>

#include "shell/app/app.h"
#include "shell/app/tray.h"
#include "shell/app/updates.h"
#include "shell/service/backend_client.h"
#include "shell/service/finding.h"
#include "shell/service/service_calls.h"

namespace tulvo::shell {

namespace {

// Asks a page once per load, telling it whether the tray will show the
// work; gives whether that page has been asked.
std::string quitScript(bool tray) {
  return std::string(
             "if (window.__tulvoQuit && !window.__tulvoQuitAsked) { "
             "window.__tulvoQuitAsked = true; window.__tulvoQuit({ tray: ") +
         (tray ? "true" : "false") + " }); } window.__tulvoQuitAsked === true";
}

// Off the UI thread: finding the tray host is a call on the session bus.
void quit_handshake(const std::string& label) {
  auto reached = std::make_shared<std::atomic<bool>>(false);
  auto& shell = TheApp().shell;
  shell.tray = tray_host();
  const std::string script = quitScript(shell.tray);
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (!shell.asking) return;
    PostToUi([label, reached, script] {
      evaluate(label, script, [reached](bool asked) {
        if (asked) *reached = true;
      });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // A question no page heard must not hold the windows' list for good.
  if (!*reached) shell.asking = false;
}

void stopAndExit(const char* work) {
  auto& app = TheApp();
  app.shell.quitting = true;
  save_windows();
  app.service.stopping = true;
  stop_backend(app.service.port, work);
  exit_app(0);
}

}  // namespace

void request_quit() {
  auto& app = TheApp();
  if (app.shell.quitting) return;
  if (backend_busy_count(app.service.port) == 0) return stopAndExit("pause");
  app.shell.asking = true;
  auto label = focused_window();
  if (!label) {
    auto opened = open_window("home", std::nullopt);
    if (!opened) return stopAndExit("pause");
    label = *opened;
  }
  focus_window(*label);
  std::thread(quit_handshake, *label).detach();
}

bool on_close_requested(const std::string& label) {
  auto& app = TheApp();
  if (app.shell.quitting || app.shell.background) return false;
  if (app.views.size() > 1) return false;
  if (backend_busy_count(app.service.port) == 0) return false;
  app.shell.asking = true;
  std::thread(quit_handshake, label).detach();
  return true;
}

void app_quit_answer(const std::string& choice) {
  auto& app = TheApp();
  app.shell.asking = false;
  if (choice == "keep") {
    if (has_pending_update()) {
      const uint16_t port = app.service.port;
      std::thread([port] {
        (void)backend_request(port, "POST", "/api/update/install", R"({"when":"idle"})",
                              std::chrono::seconds(3));
      }).detach();
    }
    // Without a tray host a closed window could never come back: the
    // windows stay, out of the way, and closing one asks again.
    if (!app.shell.tray) {
      for (const auto& [label, view] : app.views) gtk_window_iconify(GTK_WINDOW(view.window));
      return;
    }
    save_windows();
    app.shell.background = true;
    std::vector<std::string> labels;
    for (const auto& [label, view] : app.views) labels.push_back(label);
    for (const auto& label : labels) close_window(label);
    // Windowless, the tray icon is the way back, even with no work counted.
    start_tray_refresh();
  } else if (choice == "stop") {
    stopAndExit("stop");
  }
}

void on_last_window_closed() {
  auto& app = TheApp();
  if (app.shell.quitting) return exit_app(app.exitCode);
  if (app.shell.background) return;
  if (backend_busy_count(app.service.port) > 0) return;
  exit_app(0);
}

}  // namespace tulvo::shell
