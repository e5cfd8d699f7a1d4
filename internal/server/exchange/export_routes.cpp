/*
 * Binds the timeline handlers to their routes in two groups, one for OTIO and EDL, one for FCPXML
 * and the export. Each handler is wrapped by server::need before it goes on the table.
 */
#include "internal/server/exchange/export_routes.h"

#include "internal/server/exchange/downloads.h"
#include "internal/server/exchange/export.h"
#include "internal/server/host/adapters.h"

namespace tulvo::exchange {

namespace {

using Route = void (*)(const server::Server&, server::Response&, server::Request&);

server::Handler project(const server::Server& s, Route route) {
  // The server is captured by copy, because the handler outlives this call and the reference
  // passed to it.
  return server::need(
      s, [s, route](server::Response& res, server::Request& req) { route(s, res, req); });
}

}  // namespace

void DownloadsModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/timelines/{id}/otio", project(s, Otio));
  mux.Handle("GET /api/timelines/{id}/edl", project(s, Edl));
}

void ExportModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/timelines/{id}/fcpxml", project(s, Fcpxml));
  mux.Handle("POST /api/timelines/{id}/export", project(s, Export));
}

}  // namespace tulvo::exchange
