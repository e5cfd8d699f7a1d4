// The page's own routes on a project's timelines: reading, making,
// renaming, deleting, low-level edits, undo, redo, going back, history and
// checks. Every change is one engine call.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

void projectRoute(const Server& s, Response& res, Request& req);
void timelines(const Server& s, Response& res, Request& req);
void newTimeline(const Server& s, Response& res, Request& req);
void getTimeline(const Server& s, Response& res, Request& req);
void patchTimeline(const Server& s, Response& res, Request& req);
void deleteTimeline(const Server& s, Response& res, Request& req);
void restoreTimeline(const Server& s, Response& res, Request& req);
void apply(const Server& s, Response& res, Request& req);
void undo(const Server& s, Response& res, Request& req);
void redo(const Server& s, Response& res, Request& req);
void back(const Server& s, Response& res, Request& req);
void history(const Server& s, Response& res, Request& req);
void checks(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
