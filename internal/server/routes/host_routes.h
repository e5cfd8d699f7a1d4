// GET /api/host, POST /api/host/restart, /api/host/stop and
// /api/host/cancel and POST /api/update/install: the host status and the
// host actions.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

// The status on GET; on POST restart or stop ({when, work}) now or once idle.
void hostRoute(const Server& s, Response& res, Request& req);
// The shell's install of the downloaded update ({when}), once it is ready.
void installUpdate(const Server& s, Response& res, Request& req);
// Drops the action put off until idle and answers the status.
void hostCancel(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
