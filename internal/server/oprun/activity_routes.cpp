/*
 * Registers two app routes on the mux: one answers with the host's run rows, narrowed by the
 * query's in and state, the other passes the page's focus on and replies with an empty 204.
 */
#include "internal/server/oprun/activity_routes.h"

#include "internal/server/host/activity.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"
#include "internal/server/oprun/run_rows.h"

namespace tulvo::oprun {

void ActivityModule(const server::Server& s, server::Mux& mux) {
  // Both handlers hold their own copy of s, since they run after this call has returned.
  mux.Handle("GET /api/runs",
             server::appRoute([s](server::Response& res, server::Request& req) {
               server::WriteJSON(res, RunRowsIn(*s.host, req.Query("in"), req.Query("state")));
             }));
  mux.Handle("POST /api/focus", server::appRoute([s](server::Response& res, server::Request&) {
               server::Focus(*s.host, *s.proj);
               res.result(204);
             }));
}

}  // namespace tulvo::oprun
