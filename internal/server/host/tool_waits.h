// Waiting for a runtime part (FFmpeg, Node, Python) before a step that
// runs it, and which Python interpreter to start.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

// Asks the runtime manager to make the part ready and waits until it is or
// the stop is requested ("context canceled"). Without a manager, or for a
// part it does not list, the machine's own program is used: no wait.
errs::Status EnsureTool(const Server& s, std::stop_token stop, std::string_view name);

// EnsureTool that gives up after the duration ("context deadline exceeded").
errs::Status WaitTool(const Server& s, std::string_view name, std::chrono::milliseconds wait);
// The same, also ended by the stop.
errs::Status WaitTool(const Server& s, std::stop_token stop, std::string_view name,
                      std::chrono::milliseconds wait);

// The interpreter: the python setting when it is an absolute path, else the
// runtime part's when ready, else what PATH finds for the setting, else the
// setting as it is.
std::string PythonBin(const Server& s);

}  // namespace tulvo::server
