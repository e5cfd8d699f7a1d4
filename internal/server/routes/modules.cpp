/*
 * Builds the route table in pieces: a module function adds its method and path rows to the Mux it
 * is given. A route function taking server, response and request becomes a handler through bound,
 * and one of two wrappers then guards it: app puts appRoute around it, project puts need around
 * it. PageModule works differently, returning a module that remembers a folder and adds its row
 * when it is run on a table.
 */
#include "internal/server/routes/modules.h"

#include <utility>

#include "internal/engine/edit/commands.h"
#include "internal/render/catalog.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"
#include "internal/server/routes/app_patch.h"
#include "internal/server/routes/app_state.h"
#include "internal/server/routes/cache_files.h"
#include "internal/server/routes/events.h"
#include "internal/server/routes/folder_listing.h"
#include "internal/server/routes/host_routes.h"
#include "internal/server/routes/page.h"
#include "internal/server/routes/project_routes.h"
#include "internal/server/routes/project_settings.h"
#include "internal/server/routes/proposal_routes.h"
#include "internal/server/routes/runtime_routes.h"
#include "internal/server/routes/timeline_routes.h"

namespace tulvo::server {

namespace {

using Route = void (*)(const Server&, Response&, Request&);

// The lambda holds its own copy of the Server, since the handler runs long after the registering
// call and its reference may be gone. What the copy points to, such as the host, is still shared.
Handler bound(const Server& s, Route route) {
  return [s, route](Response& res, Request& req) { route(s, res, req); };
}
// A route the app alone may call.
Handler app(const Server& s, Route route) { return appRoute(bound(s, route)); }
// A route that needs the project's engine.
Handler project(const Server& s, Route route) { return need(s, bound(s, route)); }

}  // namespace

void AppModule(const Server& s, Mux& mux) { mux.Handle("GET /api/app", app(s, AppState)); }

void AppSettingsModule(const Server& s, Mux& mux) {
  mux.Handle("PATCH /api/app", app(s, patchApp));
}

void NewProjectModule(const Server& s, Mux& mux) {
  mux.Handle("POST /api/projects", app(s, NewProject));
}

// These rows go through app and not project, because opening has to work while no project is open.
// CloseProject copes with a missing project by itself.
void ProjectsModule(const Server& s, Mux& mux) {
  mux.Handle("POST /api/projects/open", app(s, OpenProjectReq));
  mux.Handle("POST /api/projects/close", app(s, CloseProject));
  mux.Handle("POST /api/projects/forget", app(s, ForgetProject));
  mux.Handle("GET /api/projects/open", app(s, OpenProjects));
}

void FoldersModule(const Server& s, Mux& mux) {
  mux.Handle("GET /api/fs", app(s, ListFolder));
  mux.Handle("GET /api/project", project(s, projectRoute));
  mux.Handle("PATCH /api/project", project(s, PatchProject));
}

void TimelinesModule(const Server& s, Mux& mux) {
  // Both vocabularies come from functions that take no Server, so the handlers capture nothing,
  // skip bound and need no open project.
  mux.Handle("GET /api/commands",
             appRoute([](Response& res, Request&) { WriteJSON(res, engine::Ops()); }));
  mux.Handle("GET /api/catalog",
             appRoute([](Response& res, Request&) { WriteJSON(res, render::Catalog()); }));
  mux.Handle("GET /api/timelines", project(s, timelines));
  mux.Handle("POST /api/timelines", project(s, newTimeline));
}

void TimelineModule(const Server& s, Mux& mux) {
  mux.Handle("GET /api/timelines/{id}", project(s, getTimeline));
  mux.Handle("PATCH /api/timelines/{id}", project(s, patchTimeline));
  mux.Handle("DELETE /api/timelines/{id}", project(s, deleteTimeline));
  mux.Handle("POST /api/timelines/{id}/restore", project(s, restoreTimeline));
  mux.Handle("POST /api/timelines/{id}/apply", project(s, apply));
}

void TimelineStepsModule(const Server& s, Mux& mux) {
  mux.Handle("POST /api/timelines/{id}/undo", project(s, undo));
  mux.Handle("POST /api/timelines/{id}/redo", project(s, redo));
  mux.Handle("POST /api/timelines/{id}/back", project(s, back));
  mux.Handle("GET /api/timelines/{id}/history", project(s, history));
  mux.Handle("GET /api/timelines/{id}/checks", project(s, checks));
}

void DragPathsModule(const Server& s, Mux& mux) {
  mux.Handle("POST /api/drag-paths", app(s, dragPaths));
}

void EventsModule(const Server& s, Mux& mux) { mux.Handle("GET /api/events", app(s, events)); }

void RuntimeModule(const Server& s, Mux& mux) {
  mux.Handle("GET /api/runtime", app(s, runtimeState));
  mux.Handle("POST /api/runtime/get", app(s, runtimeGet));
  mux.Handle("POST /api/runtime/remove", app(s, runtimeRemove));
}

void HostModule(const Server& s, Mux& mux) {
  mux.Handle("POST /api/update/install", app(s, installUpdate));
  // One function serves three rows and tells them apart by method first, then by path.
  mux.Handle("GET /api/host", app(s, hostRoute));
  mux.Handle("POST /api/host/restart", app(s, hostRoute));
  // hostRoute compares the request's path with this exact text, and a POST on another path counts
  // as a restart. A rename here without the same rename there would turn a stop into a restart.
  mux.Handle("POST /api/host/stop", app(s, hostRoute));
  mux.Handle("POST /api/host/cancel", app(s, hostCancel));
}

void ProposalsModule(const Server& s, Mux& mux) {
  mux.Handle("GET /api/proposals", project(s, proposals));
  mux.Handle("POST /api/proposals/{id}/keep", project(s, keepProposal));
  mux.Handle("POST /api/proposals/{id}/discard", project(s, discardProposal));
  mux.Handle("POST /api/proposals/{id}/refit", project(s, refitProposal));
}

void CacheModule(const Server& s, Mux& mux) { mux.Handle("GET /cache/", project(s, serveMedia)); }

RouteModule PageModule(std::string dist) {
  // The folder is moved into the module once, but pageBuild gets a copy of it, so the same module
  // can be run on more than one table.
  return [dist = std::move(dist)](const Server&, Mux& mux) {
    if (!dist.empty()) mux.Handle("GET /", pageBuild(dist));
  };
}

}  // namespace tulvo::server
