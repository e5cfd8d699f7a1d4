// The import queue's routes: the list, starting imports by path or by
// upload, and the artist's stop.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::projects {

// GET /api/imports, POST /api/imports and POST /api/imports/stop, each on
// the project's own queue.
void ImportsModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::projects
