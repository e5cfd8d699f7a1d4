// The timeline download routes: the document itself as the answer, named
// as a file unless the query asks for it inline.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::exchange {

// GET /api/timelines/{id}/otio: the timeline as the request views it (a
// proposal of it with `proposal`).
void Otio(const server::Server& s, server::Response& res, server::Request& req);

// GET /api/timelines/{id}/edl (`track` for one track) and .../fcpxml: the
// timeline itself.
void Edl(const server::Server& s, server::Response& res, server::Request& req);
void Fcpxml(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::exchange
