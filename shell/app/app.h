// The running shell: its context, folders, supervisor state and windows,
// and the window operations the rest of the shell calls on the UI thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "shell/app/shell_state.h"
#include "shell/config/context.h"
#include "shell/service/launch_plan.h"
#include "shell/service/service.h"
#include "shell/update/pending.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tulvo::shell {

inline constexpr char kStartPage[] = "tulvo://tulvo.localhost/";

struct View {
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  std::string key;  // what the page's bridge signs its calls with
};

struct App {
  ShellContext context;
  ShellFolders folders;
  Service service;
  Shell shell;
  Pending pending;  // the downloaded update waiting to install
  std::map<std::string, View> views;  // the open windows by label; UI thread only
  std::vector<std::string> argv;      // the start's arguments, the program first
  int exitCode = 0;
};

// The process's one App, made by run_app and never destroyed (threads that
// outlive the event loop may still read it).
App& TheApp();

// Runs the closure on the UI thread; returns at once.
void PostToUi(std::function<void()> task);

int run_app(int argc, char** argv);

// Windows (UI thread).
errs::Result<std::string> open_window(const std::string& word, std::optional<WindowPlace> place);
void focus_window(const std::string& label);
std::optional<std::string> focused_window();
std::optional<std::string> window_for_project(const std::string& project);
void point_windows_at_backend(uint16_t port, const std::vector<std::string>& ids);
void show_start_page();
void window_shows(const std::string& label, const std::string& project, const std::string& title);
void close_window(const std::string& label);
// Runs the script in the window's page; done (when set) hears whether it
// gave true.
void evaluate(const std::string& label, const std::string& script,
              std::function<void(bool)> done = {});
// The page address of the window's web view, empty when none.
std::string window_uri(const std::string& label);
// Whether the window shows one of the shell's own pages.
bool window_is_local(const std::string& label);
std::optional<WindowPlace> window_place(const std::string& label);
void toggle_maximize(const std::string& label);
void start_dragging(const std::string& label);

// The saved window list (UI thread).
void save_windows();
errs::Status restore_windows();
void show_windows();

// Start-up arguments and second starts: the first project they name is
// opened (a link's after the artist agrees), else the windows are shown.
void open_args(const std::vector<std::string>& args);
// Focuses the window that shows the project, else opens one for it and
// focuses that.
void show_project(const std::string& id);

// Quit and close (UI thread).
void request_quit();
bool on_close_requested(const std::string& label);
void app_quit_answer(const std::string& choice);
void on_last_window_closed();
void exit_app(int code);

// The answer to one IPC call from the window: a JSON value, or the error
// text; or, with later set, an answer that comes through the reply it is
// given (once, on the UI thread).
struct IpcAnswer;
using IpcReply = std::function<void(IpcAnswer)>;
struct IpcAnswer {
  nlohmann::json value;
  std::optional<std::string> error;
  std::function<void(IpcReply)> later;
};
IpcAnswer dispatch(const std::string& label, const std::string& command,
                   const nlohmann::json& args);

// plugin:dialog|open and |save: the chooser over the window, answered when
// it closes.
IpcAnswer file_dialog(const std::string& label, bool save, const nlohmann::json& args);

}  // namespace tulvo::shell
