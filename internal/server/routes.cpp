/*
 * Ties method and path patterns to the functions that answer them, by registering handlers on the
 * caller's mux. Route functions taking a Server, Response and Request are first given their server
 * by bind, then wrapped either by appRoute or by need, which also receives the server. The host
 * can add routes of its own through two optional hooks, called with the same mux partway through
 * the list. A new route needs a line here and a choice between the two wrappers.
 */
#include "internal/server/routes.h"

#include "internal/engine/model/vocab.h"
#include "internal/render/catalog.h"
#include "internal/server/adapters.h"
#include "internal/server/app_patch.h"
#include "internal/server/app_state.h"
#include "internal/server/cache_files.h"
#include "internal/server/callers.h"
#include "internal/server/events.h"
#include "internal/server/folder_listing.h"
#include "internal/server/host_routes.h"
#include "internal/server/page.h"
#include "internal/server/project_routes.h"
#include "internal/server/project_settings.h"
#include "internal/server/proposal_routes.h"
#include "internal/server/reply.h"
#include "internal/server/runtime_routes.h"
#include "internal/server/timeline_routes.h"

namespace tulvo::server {

void routes(const Server& s, Mux& mux, const std::string& dist) {
  // Turns a plain function pointer into a Handler that holds its own copies of s and the pointer.
  // The copies matter because handlers run after this call has returned, when the caller's
  // reference may be gone.
  auto bind = [s](void (*route)(const Server&, Response&, Request&)) -> Handler {
    return [s, route](Response& res, Request& req) { route(s, res, req); };
  };
  auto app = [&](void (*route)(const Server&, Response&, Request&)) { return appRoute(bind(route)); };
  auto project = [&](void (*route)(const Server&, Response&, Request&)) { return need(s, bind(route)); };
  mux.Handle("GET /api/app", app(AppState));
  mux.Handle("PATCH /api/app", app(patchApp));
  mux.Handle("POST /api/projects", app(NewProject));
  mux.Handle("POST /api/projects/open", app(OpenProjectReq));
  mux.Handle("POST /api/projects/close", app(CloseProject));
  mux.Handle("POST /api/projects/forget", app(ForgetProject));
  mux.Handle("GET /api/fs", app(ListFolder));
  mux.Handle("GET /api/project", project(projectRoute));
  mux.Handle("PATCH /api/project", project(PatchProject));
  // Neither this listing nor the catalog reads the server or the request, so both lambdas skip
  // bind and keep appRoute.
  mux.Handle("GET /api/commands", appRoute([](Response& res, Request&) { WriteJSON(res, engine::Ops()); }));
  mux.Handle("GET /api/catalog", appRoute([](Response& res, Request&) { WriteJSON(res, render::Catalog()); }));
  mux.Handle("GET /api/timelines", project(timelines));
  mux.Handle("POST /api/timelines", project(newTimeline));
  mux.Handle("GET /api/timelines/{id}", project(getTimeline));
  mux.Handle("PATCH /api/timelines/{id}", project(patchTimeline));
  mux.Handle("DELETE /api/timelines/{id}", project(deleteTimeline));
  mux.Handle("POST /api/timelines/{id}/restore", project(restoreTimeline));
  mux.Handle("POST /api/timelines/{id}/apply", project(apply));
  mux.Handle("POST /api/timelines/{id}/undo", project(undo));
  mux.Handle("POST /api/timelines/{id}/redo", project(redo));
  mux.Handle("POST /api/timelines/{id}/back", project(back));
  mux.Handle("GET /api/timelines/{id}/history", project(history));
  mux.Handle("GET /api/timelines/{id}/checks", project(checks));
  mux.Handle("POST /api/drag-paths", app(dragPaths));
  mux.Handle("GET /api/events", app(events));
  mux.Handle("GET /api/runtime", app(runtimeState));
  mux.Handle("POST /api/runtime/get", app(runtimeGet));
  mux.Handle("POST /api/runtime/remove", app(runtimeRemove));
  // One function answers three patterns, so it has to tell GET, restart and stop apart by the
  // request.
  mux.Handle("GET /api/host", app(hostRoute));
  mux.Handle("POST /api/host/restart", app(hostRoute));
  mux.Handle("POST /api/host/stop", app(hostRoute));
  mux.Handle("POST /api/host/cancel", app(hostCancel));
  // The server may have no host and the host may leave the hook empty; either way nothing is
  // added.
  if (s.host && s.host->Near.AgentRoutes) s.host->Near.AgentRoutes(s, mux);
  mux.Handle("GET /api/proposals", project(proposals));
  mux.Handle("POST /api/proposals/{id}/keep", project(keepProposal));
  mux.Handle("POST /api/proposals/{id}/discard", project(discardProposal));
  mux.Handle("POST /api/proposals/{id}/refit", project(refitProposal));
  if (s.host && s.host->Near.Routes) s.host->Near.Routes(s, mux);
  mux.Handle("GET /cache/", project(serveMedia));
  // The page build's handler goes in without appRoute or need, unlike the API routes registered
  // above.
  if (!dist.empty()) mux.Handle("GET /", pageBuild(dist));
}

}  // namespace tulvo::server
