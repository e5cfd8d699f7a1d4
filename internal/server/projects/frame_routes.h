// The page's pictures and measures of the open project's media: JPEG
// frames of sources and timelines, full-size 16-bit PNG frames of
// timelines, grey-level scopes of sources, the scopes of a timeline frame
// and the word search over them.
#pragma once

#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::projects {

// GET /api/frame: src (or shot), media, frame, w; or tl, at, w (and
// proposal). A JPEG.
void Frame(const server::Server& s, server::Response& res, server::Request& req);
// GET /api/frame/full: tl, at (and proposal). A 16-bit PNG.
void FullFrame(const server::Server& s, server::Response& res, server::Request& req);
// GET /api/scopes: src (or shot), media, from, to.
void ScopesRoute(const server::Server& s, server::Response& res, server::Request& req);
// GET /api/timelines/{id}/scopes: at, hdr, pictures (and proposal).
void TimelineScopesRoute(const server::Server& s, server::Response& res, server::Request& req);
// GET /api/index: q, shots (ids split at commas).
void Index(const server::Server& s, server::Response& res, server::Request& req);

// The index and the two frame routes, each on an open project; the frame
// routes wait for FFmpeg.
void FramesModule(const server::Server& s, server::Mux& mux);
// GET /api/scopes the same way; its row comes after the native viewer's.
void ScopesModule(const server::Server& s, server::Mux& mux);
// The timeline scopes route, on an open project once FFmpeg is ready; its
// row comes earlier in the route table than the others.
void TimelineScopesModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::projects
