// A project's timeline in the interchange formats, as the routes, the
// export and the OTIO patch of scripts make them.
#pragma once

#include <string>

#include "internal/engine/model/records.h"
#include "internal/interchange/otio_write.h"
#include "internal/server/host/host.h"

namespace tulvo::exchange {

// The project's sources and where its stored media paths lie on disk.
interchange::ProjectFiles FilesOf(const server::Server& s);

// The OTIO document of a timeline of the open project; the host's
// Exchange.OtioBytes.
std::string OtioBytes(const server::Server& s, const engine::Timeline& t);

// The FCPXML document, under the project's name.
std::string FcpxmlBytes(const server::Server& s, const engine::Timeline& t);

}  // namespace tulvo::exchange
