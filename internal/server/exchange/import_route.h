// POST /api/timelines/import: an uploaded interchange file, or one named
// by its full path, read into a new timeline.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::exchange {

void ImportModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::exchange
