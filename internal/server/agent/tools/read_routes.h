// The reads scripts (and the page) look at their work with: a timeline's
// summary and contact sheet, the source search, the music hearing of a source range and the
// sound-effect library.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::tools {

// The frames a sheet request asks for of a timeline `length` frames long:
// its `frames` list, else `count` frames spread over `from`..`to`.
std::vector<int64_t> SheetFrames(const server::Request& req, int64_t length);

void SummaryRoute(const server::Server& s, server::Response& res, server::Request& req);
void SheetRoute(const server::Server& s, server::Response& res, server::Request& req);
// The project's sources matching the words of q, up to limit (200 unless
// a whole number).
void SourcesRoute(const server::Server& s, server::Response& res, server::Request& req);
void SoundRoute(const server::Server& s, server::Response& res, server::Request& req);
void SfxRoute(const server::Server& s, server::Response& res, server::Request& req);

// Their rows, each behind the project and script guards (the sheet also
// waits for FFmpeg).
void ReadsModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::tools
