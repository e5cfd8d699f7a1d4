// The native viewer's IPC commands: attach and frame on the UI thread,
// the other five off it, handing window work to the UI thread.
#pragma once

#include <functional>
#include <string>

#include "shell/app/app.h"

namespace tulvo::shell {

bool viewer_runs_async(const std::string& command);
// The UI thread's viewer commands; none for another command.
std::optional<IpcAnswer> run_viewer_command(const std::string& command, const nlohmann::json& args);
// Runs one of the five on a thread of its own; done hears the answer on the UI thread.
void run_viewer_async(const std::string& label, const std::string& command, nlohmann::json args,
                      std::function<void(IpcAnswer)> done);

}  // namespace tulvo::shell
