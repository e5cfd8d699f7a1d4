// The route table: the route modules every open project's table is filled
// from.
#pragma once

#include <string>
#include <vector>

#include "internal/server/host/host.h"

namespace tulvo::server {

// The modules in registration order: the server's own areas, the agent
// tools' rows before the proposals, the op runner's after them, and the
// cached files and the page build from dist last.
std::vector<RouteModule> RouteTable(const std::string& dist);

}  // namespace tulvo::server
