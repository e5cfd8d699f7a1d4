// The gate before an op reads or writes a file the caller names outside
// the project's folder: the artist is asked when an agent calls, a script
// is refused, and the page goes on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::projects {

// One op that reaches a file by a param: a path, or a list of paths.
struct PathReach {
  std::string_view op;
  std::string_view param;
  std::string_view verb;  // "reads" or "writes", as the card says it
};

// Every op that reads or writes a file a caller names, by op name.
std::span<const PathReach> PathReaches();

// The path as it would be reached from the folder: relative paths under
// it, ".." and the symlinks of what exists resolved.
std::string Resolved(const std::string& folder, std::string_view path);

// Whether the path, resolved, does not lie under the folder (the folder
// itself counts as under it). Every path is outside an empty folder.
bool Outside(const std::string& folder, std::string_view path);

// The resolved paths the call names outside the project's folder, in the
// order the arguments give them.
std::vector<std::string> OutsidePaths(const server::Server& s, std::string_view op,
                                      const registry::Args& args);

// Before an op of PathReaches runs: refuses a path holding a NUL byte from
// any caller; with a path outside the project asks the artist on the
// agent's run, whatever the project's level or the run's allowances, and
// refuses a script or an agent call without a run.
errs::Status AskForPaths(const server::Server& s, std::string_view op, const registry::Args& args,
                         const server::ToolCtx& ctx);

}  // namespace tulvo::projects
