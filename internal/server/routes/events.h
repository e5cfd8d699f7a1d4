// GET /api/events: the server-sent-events stream that pushes every change
// of the project and of the host to a page.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

inline constexpr auto kPingEvery = std::chrono::seconds(20);

void events(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
