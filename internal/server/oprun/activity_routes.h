// The host-wide rows of the activity: the agent runs of every open project
// and the page's focus.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::oprun {

// GET /api/runs and POST /api/focus, app routes both.
void ActivityModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::oprun
