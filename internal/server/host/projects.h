// Opening and closing projects in the host, choosing the project of each
// request, and the host's two files in the data folder: host.json, by which
// local programs find this backend, and open.json, the projects that come
// back at the next start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::server {

// The error of a project that another editor holds: of the held kind, with
// the reason project_held.
errs::Error ErrHeld();

// Finishes the host at start: gates, the registry with the project-less
// view and its routes.
void initHost(Host& h);
std::shared_ptr<Proj> newProj(Host& h, const std::string& id);

// The shown project, else the most recently opened, else none.
std::shared_ptr<Proj> current(Host& h);

struct Choice {
  std::shared_ptr<Proj> proj;  // none with status and message
  int status = 0;
  std::string message;
};
// The project that answers the request; cuts the project prefix off its path.
Choice which(Host& h, Request& req);
// Every admitted request: choose, wake, route.
void serveProject(Host& h, Response& res, Request& req);

errs::Result<std::shared_ptr<Proj>> openProjectForce(Host& h, const std::string& path, bool force);
// A project with no timeline gets one named `firstTimeline`.
errs::Result<std::shared_ptr<Proj>> use(Host& h, engine::Project record,
                                        std::vector<engine::Timeline> base,
                                        const std::string& folder,
                                        const std::string& firstTimeline = "Timeline 1");
Working projWorking(Proj& p);
bool busy(Proj& p);
void closeOpen(Host& h, const std::shared_ptr<Proj>& p);

struct openEntry {
  std::string path;
  std::string id;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("path", &openEntry::path),
                      jsonform::field("id", &openEntry::id),
                      jsonform::field("name", &openEntry::name)};
  }
};

void writeHostFile(Host& h);
void dropHostFile(Host& h);
void saveOpen(Host& h);
std::vector<openEntry> readOpen(Host& h);

}  // namespace tulvo::server
