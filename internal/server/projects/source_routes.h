// The routes that take sources out of the open project and put them back,
// and the page's file actions: showing a file in the file manager and
// opening a media file with the desktop's program.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::projects {

// POST /api/sources/remove and /api/sources/restore: {ids, clips}.
void RemoveSources(const server::Server& s, server::Response& res, server::Request& req);
void RestoreSources(const server::Server& s, server::Response& res, server::Request& req);
// POST /api/reveal and /api/open: {path}, a full path.
void Reveal(const server::Server& s, server::Response& res, server::Request& req);
void OpenFile(const server::Server& s, server::Response& res, server::Request& req);

// The source routes, which need the project's engine.
void SourcesModule(const server::Server& s, server::Mux& mux);
// The file actions, the app's alone.
void FileActionsModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::projects
