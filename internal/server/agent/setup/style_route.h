// GET and PUT /api/style: the style editor reads and replaces both STYLE.md
// files.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::setup {

// Answers {user, project}, the two texts; a PUT first replaces the files
// of the members it gives.
void StyleRoute(const server::Server& s, server::Response& res, server::Request& req);

// Both routes, which need an open project.
void StyleModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::setup
