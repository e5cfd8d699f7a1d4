// The op runner's routes on a project's table.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::oprun {

// GET /api/ops, GET /api/ops/schema, POST /api/ops/{name} and
// POST /api/timelines/{id}/edit, in the table's order.
void Routes(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::oprun
