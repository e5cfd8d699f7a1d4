// The dispatch of the page's IPC calls: admission first, then the
// arguments, then the command.
#include <gtk/gtk.h>

#include "shell/app/app.h"
#include "shell/app/appearance.h"
#include "shell/app/ipc_args.h"
#include "shell/app/language.h"
#include "shell/app/menus.h"
#include "shell/app/notices.h"
#include "shell/app/viewer_commands.h"
#include "shell/service/service_calls.h"

namespace tulvo::shell {

namespace {

// A null value beside an error text is how a call fails here; the plain `return {}` below answers
// a command that has nothing to report.
IpcAnswer fail(std::string text) { return {nullptr, std::move(text)}; }

IpcAnswer notBuilt(const std::string& command) { return fail(command + " is not built here yet"); }

// Expects arguments that check_args has passed. The reads below depend on it: indexing a const
// JSON object by a missing key is undefined, and converting a value of another kind throws.
IpcAnswer runOwn(const std::string& label, const std::string& command, const nlohmann::json& args) {
  auto& app = TheApp();
  if (command == "service_state")
    return {service_state(app.service, app.folders.data), std::nullopt};
  if (command == "service_restart") {
    app.service.SendRestart();
    return {};
  }
  if (command == "open_logs") {
    open_logs(app.folders.logs);
    return {};
  }
  if (command == "app_quit_answer") {
    std::string choice = args["choice"];
    // The answer may close this very window: it runs after the reply.
    PostToUi([choice] { app_quit_answer(choice); });
    return {};
  }
  if (command == "app_notify")
    return {app_notify(label, args["title"], args["body"]), std::nullopt};
  if (command == "app_badge") {
    app_badge(args["count"].get<int64_t>());
    return {};
  }
  if (command == "window_focus") {
    std::string target = args["label"];
    // An unknown label is not an error: the answer is false and no window is focused.
    bool found = app.views.count(target) > 0;
    if (found) focus_window(target);
    return {found, std::nullopt};
  }
  if (command == "window_open") {
    std::string project = args["project"];
    // A project that already has a window is brought to the front there, and no second window is
    // opened.
    if (auto shown = window_for_project(project)) {
      focus_window(*shown);
      return {};
    }
    auto opened = open_window(project.empty() ? "home" : project, std::nullopt);
    if (!opened) return fail(opened.error().message());
    return {};
  }
  if (command == "window_shows") {
    window_shows(label, args["project"], args["title"]);
    return {};
  }
  if (command == "set_language") {
    set_language(args["lang"]);
    return {};
  }
  if (command == "system_languages") return {system_languages(), std::nullopt};
  if (command == "set_theme") {
    set_theme(args["theme"], args["shown"]);
    return {};
  }
  if (command == "help_open") {
    help_open(args["page"]);
    return {};
  }
  // The deferred form of an answer: the lambda gets the reply and hands it on. It copies label,
  // command and args, which are only references here.
  if (viewer_runs_async(command))
    return {nullptr, std::nullopt, [label, command, args](IpcReply reply) {
              run_viewer_async(label, command, args, std::move(reply));
            }};
  // An empty result means run_viewer_command did not take the command, so a listed name that no
  // branch handles ends in notBuilt.
  if (auto viewer = run_viewer_command(command, args)) return *viewer;
  return notBuilt(command);
}

}  // namespace

IpcAnswer dispatch(const std::string& label, const std::string& command,
                   const nlohmann::json& args) {
  auto& app = TheApp();
  Origin origin{window_is_local(label), window_uri(label)};
  // An empty result from Admit is a refusal. The test stands before every branch, so a refused
  // caller does not learn whether the name or the arguments would have been right.
  if (app.context.authority.Admit(command, label, origin, app.service.port).empty())
    return fail(CommandAuthority::Refusal(command));
  // The plugin commands are absent from find_command's table, so they must be matched before the
  // lookup, which would answer them with notBuilt.
  if (command == "plugin:window|internal_toggle_maximize") {
    toggle_maximize(label);
    return {};
  }
  if (command == "plugin:window|start_dragging") {
    start_dragging(label);
    return {};
  }
  // These arguments do not pass through check_args; file_dialog itself allows for ones that are
  // not an object.
  if (command == "plugin:dialog|open" || command == "plugin:dialog|save")
    return file_dialog(label, command.ends_with("save"), args);
  const CommandSpec* spec = find_command(command);
  if (!spec) return notBuilt(command);
  if (auto wrong = check_args(*spec, args)) return fail(*wrong);
  return runOwn(label, command, args);
}

}  // namespace tulvo::shell
