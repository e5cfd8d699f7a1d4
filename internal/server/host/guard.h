// The gate in front of every request: local or allowed host names only,
// writes only from the editor's own page, and a token from every caller.
#pragma once

#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

// The web-view framework of the desktop shell serves the shell's own pages
// under this scheme, and over http under this host name.
inline constexpr std::string_view kShellScheme = "tauri";
inline constexpr std::string_view kShellHost = "tauri.localhost";

// The gate around next, for the host of s. allow is the text of the
// allow-host flag: host names separated by commas.
Handler guard(const Server& s, Handler next, std::string_view token, std::string_view allow);

}  // namespace tulvo::server
