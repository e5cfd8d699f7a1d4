// The two reading tools over plain HTTP, for the app and for the scripts
// an agent runs: the same envelope an agent gets.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::tools {

// POST /api/tools/{name}: the body is the tool's arguments, with the
// proposal the app's call works in as the member "proposal".
void CallToolHTTP(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::tools
