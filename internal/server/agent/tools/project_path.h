// Where a delivery's path lands: a relative path inside the project's
// folder (never one that climbs out of it), a full path where it says.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::tools {

// The path to use, joined to the project folder when relative and cleaned;
// refuses a relative path that leaves the folder. Nothing is made.
errs::Result<std::string> PlacedPath(const server::Server& s, const std::string& path);

// PlacedPath, with the path's folder made (0755) when it lies inside the
// project folder; a folder outside it is never made here, and a folder
// that can't be made leaves the write to say why.
errs::Result<std::string> ProjectPath(const server::Server& s, const std::string& path);

// Fills the render runner's path slot with ProjectPath and media.find's
// with FindSources; once at start-up, before any request is served.
void StartUp();

}  // namespace tulvo::tools
