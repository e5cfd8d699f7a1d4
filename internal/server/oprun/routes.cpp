/*
 * Puts the op runner's handlers on the mux, the op call behind OpRoute and the others behind need.
 */
#include "internal/server/oprun/routes.h"

#include "internal/server/host/adapters.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/run.h"

namespace tulvo::oprun {

void Routes(const server::Server& s, server::Mux& mux) {
  // Captures the Server by value, so that a handler called after Routes has returned doesn't hold
  // a reference to its argument.
  auto bind = [s](void (*route)(const server::Server&, server::Response&,
                                server::Request&)) -> server::Handler {
    return [s, route](server::Response& res, server::Request& req) { route(s, res, req); };
  };
  mux.Handle("GET /api/ops", server::need(s, bind(ListOps)));
  mux.Handle("GET /api/ops/schema", server::need(s, bind(OpsSchema)));
  mux.Handle("POST /api/ops/{name}", server::OpRoute(s, bind(CallOpHTTP)));
  mux.Handle("POST /api/timelines/{id}/edit", server::need(s, bind(EditRoute)));
}

}  // namespace tulvo::oprun
