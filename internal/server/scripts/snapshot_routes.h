// A timeline's snapshots over HTTP, and restoring one as a new step.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::scripts {

// GET /api/timelines/{id}/snapshots, newest first.
void Snapshots(const server::Server& s, server::Response& res, server::Request& req);
// POST /api/timelines/{id}/snapshots/{rev}/restore
void RestoreSnapshot(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::scripts
