// Writing a timeline to a file as OTIO, FCPXML, an EDL or AAF: for the
// export route and the interchange.export op.
#pragma once

#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::exchange {

// Writes the timeline in kind ("otio", "fcpxml", "edl" or "aaf"; track
// names the EDL's one track) at path, a full one, with its kind's
// extension added when its last element has none; without a path, under
// a free name in the Downloads folder. Only the artist's own calls
// (replace) write over a file that is there. The path written; errors
// carry their answer's status in their kind.
errs::Result<std::string> ExportTimeline(const server::Server& s, const std::string& id,
                                         const std::string& kind, const std::string& path,
                                         const std::string& track, bool replace);

// Whether a timeline can be written in kind here: an error saying why
// not (AAF's adapter), else none.
errs::Status Writable(const server::Server& s, const std::string& kind);

// POST /api/timelines/{id}/export: {kind, path, track} → {path}.
void Export(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::exchange
