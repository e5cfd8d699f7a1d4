// PATCH /api/app: the page changes the app's mode, marks onboarding done,
// marks hints seen and changes the app-wide settings.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

void patchApp(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
