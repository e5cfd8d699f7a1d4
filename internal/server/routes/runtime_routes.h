// The page's view of the runtime parts (FFmpeg, Node, Python, the agent
// parts): their states, getting them and removing one.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

void runtimeState(const Server& s, Response& res, Request& req);
void runtimeGet(const Server& s, Response& res, Request& req);
void runtimeRemove(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
