// The rows of the timeline downloads and the export on a project's table.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::exchange {

// GET /api/timelines/{id}/otio and .../edl, beside the timeline's checks.
void DownloadsModule(const server::Server& s, server::Mux& mux);

// GET /api/timelines/{id}/fcpxml and POST /api/timelines/{id}/export,
// beside the render cache's rows.
void ExportModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::exchange
