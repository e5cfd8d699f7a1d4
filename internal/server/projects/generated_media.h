// Media that scripts and plug-in generators make: raw pictures and sound
// sent to POST /api/media/generate become a file in Media/Generated, which
// is imported into the bin "Generated"; the media go again when the
// script's work or the proposal they were made for is thrown away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::projects {

// The folder of generated files inside the project folder.
inline constexpr const char* kGeneratedFolder = "Media/Generated";

// The handler of POST /api/media/generate.
void GenerateMedia(const server::Server& s, server::Response& res, server::Request& req);

// Takes the sources a script made out of the project, with their files and
// cache folders. A source a timeline still uses is left with its file; one
// the project does not hold yet (its import still waits) is no refusal.
// Failures pass silently.
void DropMade(const server::Server& s, const std::vector<server::MadeMedia>& made);

// Takes the media the proposal generated out of the project: the sources,
// their files when they lie in the generated folder, and their cache
// folders. How many sources went; one in use stays and is not counted.
int64_t DropGenerated(const server::Server& s, const std::string& proposal);

// The generated-media route: POST /api/media/generate.
void GeneratedModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::projects
