// The sample project: a new project whose footage the backend makes
// itself, in the background, and imports file by file as it is made.
#pragma once

#include <memory>
#include <string>

#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::sample {

// POST /api/projects/sample: makes the project as POST /api/projects does,
// starts its footage and answers {path, id, files}, the count of files
// that will arrive.
void NewSample(const server::Server& s, server::Response& res, server::Request& req);

// Makes the footage into the project's media folder, each file handed to
// the project's import queue the moment it is placed, until it is all
// made or the project closes. A failure, but not the close, is logged and
// shown as a failed import of the folder.
void fillSample(std::shared_ptr<server::Proj> p, const std::string& media);

// The sample's route.
void Routes(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::sample
