// The server's own route modules, one per area of the route table; each
// registers its rows on a project's table.
#pragma once

#include <string>

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::server {

// The app's state, and a change of its settings; the account's and the
// cloud's routes come between them.
void AppModule(const Server& s, Mux& mux);
void AppPatchModule(const Server& s, Mux& mux);
// Making a new empty project.
void NewProjectModule(const Server& s, Mux& mux);
// Opening, closing, forgetting and listing the open projects; the activity
// rows stand between these and the ones below.
void ProjectsModule(const Server& s, Mux& mux);
// The folder browser the open dialog reads, and the open project's settings.
void FoldersModule(const Server& s, Mux& mux);
// The command and effect vocabularies, and the list of timelines; the
// timeline import stands between these and the ones below.
void TimelinesModule(const Server& s, Mux& mux);
// One timeline: read, renamed, deleted, restored and edited.
void TimelineModule(const Server& s, Mux& mux);
// Undo, redo and going back on a timeline, its history and checks; the
// compound routes stand between these and the ones above.
void TimelineStepsModule(const Server& s, Mux& mux);
// The paths of files dragged onto the page.
void DragPathsModule(const Server& s, Mux& mux);
// The event stream.
void EventsModule(const Server& s, Mux& mux);
// The runtime parts: their state, getting and removing them.
void RuntimeModule(const Server& s, Mux& mux);
// The host's status, restart, stop and the cancelling of a waiting action.
void HostModule(const Server& s, Mux& mux);
// The proposals: listing, keeping, discarding and refitting them.
void ProposalsModule(const Server& s, Mux& mux);
// The project's cached files.
void CacheModule(const Server& s, Mux& mux);
// The page build at "/", from the dist folder; no rows when dist is empty.
RouteModule PageModule(std::string dist);

}  // namespace tulvo::server
