// The page's telemetry routes (the choice, the schema, the page's own
// events and errors, a flush) and its problem report.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::reports {

void TelemetryModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::reports
