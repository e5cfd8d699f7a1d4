// The page's title route: one frame of a title clip as a PNG, drawn as the
// compositor draws it, so the viewers show titles as the render does.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::picture {

// GET /api/title?t=…&f=…&n=…&w=…&h=…&fps=…: t is the title record's JSON as
// unpadded base64url; frame f of a clip n frames long at w × h and fps.
// X-Steady names the run of frames [first, end) that look the same as f.
void Title(server::Response& res, server::Request& req);

// The title route, which needs an open project.
void TitleModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::picture
