// The page's first question at start-up: which project this window shows,
// which are recent or lie in the projects folder, and the app-wide settings
// the page needs.
#pragma once

#include <string>
#include <vector>

#include "internal/server/host/host.h"
#include "internal/server/host/recent.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

// The projects in the folder and its direct sub-folders (none whose name
// begins with "."), newest project file first, each marked found.
std::vector<Recent> InFolder(const std::string& folder);

void AppState(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
