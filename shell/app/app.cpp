// The shell's start-up: its context, the one instance, the crash hook,
// the URL scheme, the restored windows and the backend's supervisor.
#include "shell/app/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "shell/app/app_icon.h"
#include "shell/app/crash.h"
#include "shell/app/language.h"
#include "shell/app/page_script.h"
#include "shell/app/project_args.h"
#include "shell/app/saved_windows.h"
#include "shell/app/theme.h"
#include "shell/app/single_instance.h"
#include "shell/app/tray.h"
#include "shell/app/updates.h"
#include "shell/pages/embedded_pages.h"
#include "shell/service/backend_client.h"
#include "shell/service/service_calls.h"
#include "shell/service/supervisor.h"

namespace tulvo::shell {

namespace fs = std::filesystem;

namespace {

// Null until run_app has claimed the instance and built the App; TheApp ends the program if it is
// asked sooner.
App* theApp = nullptr;

// A file that can't be opened gives an empty string, just like an empty file, so restore_windows
// needs no separate case for a missing windows.json.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Links of the tulvoeditor scheme open this program: a desktop entry for
// the handler, rewritten at every start so a moved program is found again.
void registerUrlScheme() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // XDG_DATA_HOME counts only as an absolute path. Otherwise a HOME of /home/u leads to
  // /home/u/.local/share, and with neither set no entry is written.
  std::string base = dataHome && dataHome[0] == '/' ? dataHome
                     : home                         ? std::string(home) + "/.local/share"
                                                    : "";
  if (base.empty()) return;
  fs::path apps = fs::path(base) / "applications";
  fs::create_directories(apps, ec);
  // The stream is a temporary that closes at the end of this statement, so the entry is complete
  // on disk before xdg-mime is told of it.
  std::ofstream(apps / "io.tulvolabs.editor.desktop")
      << "[Desktop Entry]\nType=Application\nName=" << kProductName
      << "\nExec=" << desktop_exec(exe.string()) << " %u\n"
      << "MimeType=x-scheme-handler/tulvoeditor;\nNoDisplay=true\nTerminal=false\n";
  (void)osproc::Output({}, std::chrono::seconds(5), "xdg-mime",
                       {"default", "io.tulvolabs.editor.desktop", "x-scheme-handler/tulvoeditor"});
}

// Without a readable script no thread is started. The wait has a thread of its own to keep the UI
// running, and the script goes to whichever window is focused once the wait is over.
void start_page_script() {
  const char* path = std::getenv("TULVO_PAGE_SCRIPT");
  auto text = path ? read_page_script(path) : std::nullopt;
  if (!text) return;
  std::thread([script = std::move(*text)] {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    PostToUi([script] {
      if (auto label = focused_window()) evaluate(*label, script);
    });
  }).detach();
}

// Called by the main loop when the instance socket has something to read. A hand-over that can't
// be read is passed over, and the source is kept so that later starts are heard too.
gboolean onHandOver(gint fd, GIOCondition, gpointer) {
  std::vector<std::string> args;
  if (read_hand_over(fd, args)) open_args(args);
  return G_SOURCE_CONTINUE;
}

// The crash hook comes first so that it covers the steps after it. The theme is stored before a
// window is opened, and the windows exist before the supervisor starts, whose hooks act on them.
// An error from restoring is returned, and run_app treats it as fatal.
errs::Status setup(bool pageScriptFlag) {
  auto& app = TheApp();
  install_crash_hook(app.folders.data + "/crash/shell.txt");
  app.shell.dir = app.folders.data;
  // windows.json lies there before the backend ever made the folder.
  std::error_code ec;
  fs::create_directories(app.shell.dir, ec);
  ThemePair theme = read_theme(app.shell.dir);
  {
    std::lock_guard l(app.shell.themeMu);
    app.shell.theme = theme.theme;
    app.shell.shown = theme.shown;
  }
  app.shell.page_script = pageScriptFlag;
  registerUrlScheme();
  if (auto restored = restore_windows(); !restored) return restored;
  // The first argument is the program itself, so a plain start has a size of 1 and opens nothing
  // more.
  if (app.argv.size() > 1) open_args(app.argv);
  start_supervisor(
      app.service, {app.folders, app.context.config.version},
      SupervisorHooks{
          .pointWindows =
              [](uint16_t port, std::vector<std::string> ids) {
                // The window functions belong to the UI thread, so the hook only posts the work;
                // the ids are moved into the closure because it may run after the hook has
                // returned.
                PostToUi([port, ids = std::move(ids)] { point_windows_at_backend(port, ids); });
              },
          .showStartPage = [] { PostToUi(show_start_page); },
          .quitting = [] { return TheApp().shell.quitting.load(); },
          .firstReady =
              [] {
                start_status_watch();
                start_update_thread();
                start_page_script();
              },
      });
  return {};
}

}  // namespace

App& TheApp() {
  if (!theApp) fatal("the shell's state was used before it was made");
  return *theApp;
}

// Only ends the main loop: run_app then goes on to install a pending update and returns the code
// stored here.
void exit_app(int code) {
  TheApp().exitCode = code;
  gtk_main_quit();
}

void save_windows() {
  auto& app = TheApp();
  std::string text;
  {
    std::lock_guard l(app.shell.windowsMu);
    // A window that gives no place now keeps the one noted for it earlier.
    for (auto& [label, entry] : app.shell.windows)
      if (auto place = window_place(label)) entry.place = place;
    text = windows_json(app.shell.windows);
  }
  // The text is made under the lock but written after it is released, so a slow disk doesn't hold
  // up others who need the window list.
  write_windows_file(app.shell.dir, text);
}

// Reopens the windows listed in windows.json. A successful call makes at least one window, if need
// be one with an empty word and no place; on an error the windows opened before it stay.
errs::Status restore_windows() {
  auto& app = TheApp();
  // Stays nullopt while the service isn't ready, which differs from a list that is known to be
  // empty.
  std::optional<std::vector<std::string>> open;
  if (service_ready(app.service)) open = open_project_ids(app.service.port);
  bool opened = false;
  const std::string saved = readFile(app.shell.dir + "/windows.json");
  {
    // Windows closed to keep working in the background stay listed until
    // they come back; they come back under new labels, not beside them.
    std::lock_guard l(app.shell.windowsMu);
    std::erase_if(app.shell.windows,
                  [&](const auto& entry) { return !app.views.contains(entry.first); });
  }
  for (const auto& item : restore_items(saved, open)) {
    // A project that already has a window isn't opened twice, whereas home items are opened
    // without this check.
    if (item.word != "home" && window_for_project(item.word)) continue;
    auto made = open_window(item.word, item.place);
    if (!made) return made.error();
    opened = true;
  }
  if (!opened)
    if (auto made = open_window("", std::nullopt); !made) return made.error();
  return {};
}

// A failure to restore is dropped here, unlike in setup, where it ends the start.
void show_windows() {
  if (auto label = focused_window())
    focus_window(*label);
  else
    (void)restore_windows();
}

int run_app(int argc, char** argv) {
  bool pageScriptFlag = std::getenv("TULVO_PAGE_SCRIPT") != nullptr;
  auto folders = ResolveFolders();
  if (!folders) {
    std::fprintf(stderr, "tulvo-editor: %s\n", folders.error().message().c_str());
    return 1;
  }
  std::vector<std::string> args(argv, argv + argc);
  std::error_code ec;
  auto instance = claim_instance(instance_socket_path(), args, fs::current_path(ec).string());
  // A later start leaves here with 0, before an App, GTK or a window of its own exists.
  if (!instance.first) return 0;
  theApp = new App{BuildContextOnThread([] { return generate_context(EmbeddedPageAssets()); }),
                   *folders};
  theApp->argv = args;
  ui_language(theApp->folders.data);
  gtk_init(&argc, &argv);
  GdkPixbuf* icon = app_icon();
  gtk_window_set_default_icon(icon);
  // GTK holds its own reference to the default icon, so the one from app_icon is given back.
  g_object_unref(icon);
  if (instance.listener) g_unix_fd_add(instance.listener.get(), G_IO_IN, onHandOver, nullptr);
  if (auto ready = setup(pageScriptFlag); !ready)
    fatal("Failed to setup app: error encountered during setup hook: " + ready.error().message());
  gtk_main();
  // Reached only when the main loop has ended, so the update isn't installed while the windows are
  // still being served.
  install_pending_update();
  return theApp->exitCode;
}

}  // namespace tulvo::shell
