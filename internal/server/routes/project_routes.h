// The app's own project routes: make a new project, open, close and forget.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

// A folder where a new project may be made without landing inside another
// project: above the highest project folder on the way to the root.
std::string OutsideProjects(const std::string& folder);

// The name of a new project's folder: the name made safe for a file name
// (CleanName) without the dots, hyphens and blanks it would start with, so
// that it never reads as "." or ".." nor hides; "Untitled" when nothing is
// left.
std::string ProjectFolderName(std::string_view name);

// Makes, opens and shows a new project from the request's body; on a
// refusal it has answered and gives none. A body with dry_run makes
// nothing and answers the folder the project would get (path and folder).
std::shared_ptr<Proj> makeProject(const Server& s, Response& res, Request& req);

void NewProject(const Server& s, Response& res, Request& req);
void OpenProjectReq(const Server& s, Response& res, Request& req);
void CloseProject(const Server& s, Response& res, Request& req);
void ForgetProject(const Server& s, Response& res, Request& req);
// The open projects, one row each, as GET /api/host lists them.
void OpenProjects(const Server& s, Response& res, Request& req);

}  // namespace tulvo::server
