// PATCH /api/project: a change of the open project's settings.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/host/project_change.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

void PatchProject(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
