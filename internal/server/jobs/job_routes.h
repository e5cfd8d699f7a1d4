// The render queue's routes: the list, queueing a render, cancelling one
// and serving a finished one's file.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::jobs {

// GET /api/jobs, POST /api/jobs, POST /api/jobs/{id}/cancel and
// GET /api/jobs/{id}/file, each on the project's own queue.
void JobsModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::jobs
