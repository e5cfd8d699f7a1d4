// A timeline's whole sound as one AAC file, mixed by FFmpeg through the
// sound graph with the master limiter, for the page to play what it can't
// mix itself (effects, pan, routing, keys, ramps).
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::audiofx {

// GET /api/timelines/{id}/mixdown (and proposal): the file, kept in the
// project's cache/mix under the SHA-1 of what decides it and built once.
void Mixdown(const server::Server& s, server::Response& res, server::Request& req);

// Its row, on an open project once FFmpeg is ready.
void MixdownModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::audiofx
