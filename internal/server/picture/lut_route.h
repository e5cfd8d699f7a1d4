// The page's LUT and colour routes: a LUT of the open project, or a colour
// transform baked into a table, as raw floats, and the lists of colour
// spaces.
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
// that lie in the project folder, links followed, or that a grade of the
// project's timelines names, are served.
void Lut(const server::Server& s, server::Response& res, server::Request& req);

// GET /api/colour?input=…|view=…|back=…: the transform from an input space
// into the working space (over 0..1), from the working space to a view
// (0..1.25) or back (0..1), baked on a 33-point lattice; X-Domain names the
// ends.
void ColourTable(server::Response& res, server::Request& req);

// GET /api/colour/inputs: the input spaces, the views and the programs'
// configuration.
void ColourInputs(server::Response& res, server::Request& req);

// The LUT route and the colour routes, which need an open project.
void LutModule(const server::Server& s, server::Mux& mux);
void ColourModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::picture
