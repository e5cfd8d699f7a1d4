// What the last run left in the app folder: its crash files and the
// version it ran.
#pragma once

#include <string>
#include <string_view>

#include "internal/server/host/host.h"

namespace tulvo::reports {

// Reports crash/host.txt (kind "crash") and crash/shell.txt (kind
// "shell") once each and deletes them, then makes a fresh, empty
// crash/host.txt this process's crash output.
void CrashedBefore(server::Host& h);

// The error's type from a crash file's first line.
std::string CrashType(std::string_view first);

// The version the last run noted (empty for none); notes this one's.
std::string LastVersion(server::Host& h);

}  // namespace tulvo::reports
