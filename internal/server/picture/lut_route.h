// The page's LUT route: a LUT of the open project as raw floats.
#pragma once

#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::picture {

// LutFile in the open project's folder.
errs::Result<std::string> LutPath(const server::Server& s, std::string_view name);

// GET /api/lut?name=…: N³·3 little-endian floats, N in X-Size. Only files
// that lie in the project folder, links followed, are served.
void Lut(const server::Server& s, server::Response& res, server::Request& req);

// The LUT route, which needs an open project.
void LutModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::picture
