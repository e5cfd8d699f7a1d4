// How the shell starts its backend: the program beside the shell, its
// arguments and the variables added to its environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "shell/service/proxy.h"

namespace tulvo::shell {

// The shell's folders: its resources (beside its program), the app data
// folder it shares with the backend and its own log folder.
struct ShellFolders {
  std::string resources, data, logs;
};

// From the environment: data $XDG_DATA_HOME/io.tulvolabs.editor, logs
// $XDG_STATE_HOME/io.tulvolabs.editor/logs (each under HOME's default when
// unset), resources the folder of /proc/self/exe. "unknown path" when one
// can't be told.
errs::Result<ShellFolders> ResolveFolders();

struct LaunchPlan {
  std::string program;
  std::vector<std::string> args;
  EnvPairs env;
  std::string version, dist, data_dir, log_dir;
};

// Creates the data and log folders; starts nothing.
errs::Result<LaunchPlan> launch_plan(const ShellFolders& folders, const std::string& version);

void push_arg(std::vector<std::string>& args, const std::string& flag, const std::string& value);

// The backend's default: Videos/tulvolabs, or an existing Videos/tulvoeditor
// while nothing is at Videos/tulvolabs.
std::string projects_folder();

// The first "claude" program in the PATH's absolute folders.
std::optional<std::string> find_claude_path();

// The first line of a program search's output, trimmed, when something is
// at that path.
std::optional<std::string> first_existing_line(const std::string& output);

}  // namespace tulvo::shell
