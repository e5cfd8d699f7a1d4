// What stands between a project route's pattern and its handler.
#pragma once

#include <string>
#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

// Project routes answer 409 where there is no engine: the project-less
// view, or a project that parks or closes.
Handler need(const Server& s, Handler next);

// Holds a route back with 503 while the runtime part it needs is fetched,
// and starts the fetch again.
Handler needTool(const Server& s, std::string component, Handler next);

// Whether the registry holds the op with the permission "app": an op of
// the host rather than of one project.
bool hostOp(std::string_view name);

// The op route: a host-level op runs with or without an open project;
// every other op goes through need.
Handler OpRoute(const Server& s, Handler next);

}  // namespace tulvo::server
