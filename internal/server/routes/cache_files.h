// GET /cache/...: files of the project's cache folder (proxies, waveforms,
// stills), served to the page like static files.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

void serveMedia(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
